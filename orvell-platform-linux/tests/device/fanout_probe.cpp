// A plain reader of one input node, run on a testbed by fanout_test.cpp:
//
//   fanout_probe NODE TOTAL LATER
//
// Descriptor A is opened at the start; descriptor B once A has read LATER
// records. Both are read whole until A has TOTAL records (or a minute
// passed), and every record is printed as "A|B sec usec type code value".
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Reader {
    char name;
    int fd = -1;
    std::vector<unsigned char> pending;
    std::size_t count = 0;

    // Reads what is there; prints the whole records.
    bool drain() {
        unsigned char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return n < 0;
        pending.insert(pending.end(), buf, buf + n);
        std::size_t at = 0;
        for (; pending.size() - at >= sizeof(input_event); at += sizeof(input_event)) {
            input_event e;
            std::copy(pending.begin() + at, pending.begin() + at + sizeof e, reinterpret_cast<unsigned char*>(&e));
            std::printf("%c %lld %lld %u %u %d\n", name, static_cast<long long>(e.input_event_sec),
                        static_cast<long long>(e.input_event_usec), e.type, e.code, e.value);
            ++count;
        }
        pending.erase(pending.begin(), pending.begin() + at);
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fanout_probe NODE TOTAL LATER\n");
        return 2;
    }
    const std::string node = argv[1];
    const std::size_t total = std::strtoul(argv[2], nullptr, 10);
    const std::size_t later = std::strtoul(argv[3], nullptr, 10);
    Reader a{'A', -1, {}, 0}, b{'B', -1, {}, 0};
    a.fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (a.fd < 0) {
        std::perror(node.c_str());
        return 1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (a.count < total && std::chrono::steady_clock::now() < end) {
        if (b.fd < 0 && a.count >= later) {
            b.fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (b.fd < 0) {
                std::perror(node.c_str());
                return 1;
            }
        }
        pollfd fds[2] = {{a.fd, POLLIN, 0}, {b.fd, POLLIN, 0}};
        if (::poll(fds, b.fd < 0 ? 1 : 2, 100) < 0) return 1;
        if (fds[0].revents & POLLIN) a.drain();
        if (b.fd >= 0 && (fds[1].revents & POLLIN)) b.drain();
    }
    // What B still has of the last frames.
    for (int i = 0; i < 5 && b.fd >= 0; ++i) {
        pollfd f{b.fd, POLLIN, 0};
        if (::poll(&f, 1, 100) > 0) b.drain();
    }
    std::fflush(stdout);
    return a.count == total ? 0 : 3;
}
