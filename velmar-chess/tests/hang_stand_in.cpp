// An engine for the tests that starts as GNU Chess 6.2.7 does, hang and
// all: its main thread says "Chess" into stdout's buffer, an input thread
// reads stdin with fgets() and passes each line on, and a second thread,
// as it starts, turns stdin's and stdout's buffering off (setbuf), which
// waits for stdin's lock; the main thread waits for that one before it
// acts on any line. Here the input thread takes the lock before the second
// thread begins, so the hang at the start is certain, not a race; the way
// out of it is what GNU Chess has, a moment between two lines in which the
// lock is free.
//
// Once up, it notes every line it is passed in "heard" in its working
// folder (a line of a NUL comes to nothing, as the lines GNU Chess passes
// on are measured by strlen), answers "ping N" with "pong N", "go" with
// "move e7e5", and leaves at "quit".
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int passed[2];  // the input thread's lines to the main thread
sem_t reading;  // the input thread holds stdin's lock in a read
sem_t up;       // the buffering is off

void pass_on(const char* line) {
    const std::size_t n = std::strlen(line);
    if (n > 0 && ::write(passed[1], line, n) != static_cast<ssize_t>(n)) _exit(3);
}

void* input(void*) {
    char line[128];
    ::flockfile(stdin);
    ::sem_post(&reading);
    bool first = true;
    while (true) {
        if (!std::fgets(line, sizeof line, stdin)) line[0] = '\0';
        if (first) {
            ::funlockfile(stdin);
            first = false;
        }
        if (std::feof(stdin)) _exit(0);
        pass_on(line);
    }
}

void* starting(void*) {
    std::setbuf(stdin, nullptr);
    std::setbuf(stdout, nullptr);
    ::sem_post(&up);
    return nullptr;
}

}  // namespace

int main() {
    std::printf("Chess\n");
    if (::pipe(passed) != 0 || ::sem_init(&reading, 0, 0) != 0 || ::sem_init(&up, 0, 0) != 0) return 2;
    pthread_t in, start;
    if (::pthread_create(&in, nullptr, input, nullptr) != 0) return 2;
    while (::sem_wait(&reading) != 0) {
    }
    if (::pthread_create(&start, nullptr, starting, nullptr) != 0) return 2;
    while (::sem_wait(&up) != 0) {
    }
    FILE* lines = ::fdopen(passed[0], "r");
    FILE* heard = std::fopen("heard", "a");
    if (!lines || !heard) return 2;
    std::setbuf(heard, nullptr);
    for (char line[256]; std::fgets(line, sizeof line, lines);) {
        std::string text(line);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        std::fprintf(heard, "%s\n", text.c_str());
        if (text.starts_with("ping ")) std::printf("pong %s\n", text.c_str() + 5);
        if (text == "go") std::printf("move e7e5\n");
        if (text == "quit") return 0;
    }
    return 0;
}
