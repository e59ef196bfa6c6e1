// The records that leave a process (evdev input, the EPDC update calls, the
// display-owner frames) laid out as the devices' kernels and peers read them,
// whatever the word size of the build: the same checks run on this machine
// and, cross-built, on 32-bit ARM under qemu. Each test prints the layout it
// found, so the two builds' logs can be set side by side.
#include <linux/input.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "orvell_platform_linux/mxcfb.h"
#include "velmar_ui/panel/display.h"

namespace mx = orvell_platform_linux::mxcfb;
namespace display = velmar_ui::display;

namespace {

struct Field {
    const char* name;
    std::size_t offset;
    std::size_t size;
};

void print(const char* record, std::size_t size, const std::vector<Field>& fields) {
    std::string line = std::string(record) + ": " + std::to_string(size) + " bytes;";
    for (const auto& f : fields)
        line += " " + std::string(f.name) + " " + std::to_string(f.offset) + "+" + std::to_string(f.size);
    std::printf("%s\n", line.c_str());
}

void expect_layout(const char* record, std::size_t size, const std::vector<Field>& found, std::size_t want_size,
                   const std::vector<Field>& want) {
    print(record, size, found);
    EXPECT_EQ(size, want_size) << record;
    ASSERT_EQ(found.size(), want.size()) << record;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_STREQ(found[i].name, want[i].name);
        EXPECT_EQ(found[i].offset, want[i].offset) << record << "." << want[i].name;
        EXPECT_EQ(found[i].size, want[i].size) << record << "." << want[i].name;
    }
}

#define FIELD(T, m) \
    Field { #m, offsetof(T, m), sizeof(T::m) }

}  // namespace

// evdev hands out its records in the kernel's own layout: two longs of time
// stamp, then type, code and value. Every reader of a node goes by
// sizeof(input_event), so a read of 32 records is 512 bytes on a device.
TEST(RecordLayout, InputEventIsTheKernelsForThisWordSize) {
    const std::vector<Field> found{FIELD(input_event, time), FIELD(input_event, type), FIELD(input_event, code),
                                   FIELD(input_event, value)};
#if defined(__arm__)
    expect_layout("input_event", sizeof(input_event), found, 16,
                  {{"time", 0, 8}, {"type", 8, 2}, {"code", 10, 2}, {"value", 12, 4}});
    EXPECT_EQ(32 * sizeof(input_event), 512u);
#elif defined(__x86_64__) || defined(__aarch64__)
    expect_layout("input_event", sizeof(input_event), found, 24,
                  {{"time", 0, 16}, {"type", 16, 2}, {"code", 18, 2}, {"value", 20, 4}});
#else
    print("input_event", sizeof(input_event), found);
    GTEST_SKIP() << "no known evdev layout for this machine";
#endif
}

// The EPDC records are all 32-bit fields: the same bytes on every build.
TEST(RecordLayout, EpdcUpdateRecordsHaveFixedWidthFields) {
    using K = mx::MxcfbUpdateData;
    expect_layout("MxcfbUpdateData (Kobo)", sizeof(K),
                  {FIELD(K, update_region.top), FIELD(K, update_region.left), FIELD(K, update_region.width),
                   FIELD(K, update_region.height), FIELD(K, waveform_mode), FIELD(K, update_mode),
                   FIELD(K, update_marker), FIELD(K, temp), FIELD(K, flags), FIELD(K, alt_buffer_data)},
                  64,
                  {{"update_region.top", 0, 4},
                   {"update_region.left", 4, 4},
                   {"update_region.width", 8, 4},
                   {"update_region.height", 12, 4},
                   {"waveform_mode", 16, 4},
                   {"update_mode", 20, 4},
                   {"update_marker", 24, 4},
                   {"temp", 28, 4},
                   {"flags", 32, 4},
                   {"alt_buffer_data", 36, 28}});
    using R = mx::MxcfbUpdateDataRm1;
    expect_layout(
        "MxcfbUpdateDataRm1 (reMarkable 1)", sizeof(R),
        {FIELD(R, update_region), FIELD(R, waveform_mode), FIELD(R, update_mode), FIELD(R, update_marker),
         FIELD(R, temp), FIELD(R, flags), FIELD(R, dither_mode), FIELD(R, quant_bit), FIELD(R, alt_buffer_data)},
        72,
        {{"update_region", 0, 16},
         {"waveform_mode", 16, 4},
         {"update_mode", 20, 4},
         {"update_marker", 24, 4},
         {"temp", 28, 4},
         {"flags", 32, 4},
         {"dither_mode", 36, 4},
         {"quant_bit", 40, 4},
         {"alt_buffer_data", 44, 28}});
    using M = mx::MxcfbUpdateMarkerData;
    expect_layout("MxcfbUpdateMarkerData", sizeof(M), {FIELD(M, update_marker), FIELD(M, collision_test)}, 8,
                  {{"update_marker", 0, 4}, {"collision_test", 4, 4}});
}

// A call number carries its record's size: the kernel's own macros over our
// records must give the numbers the devices' kernels answer to.
TEST(RecordLayout, EpdcCallNumbersCarryTheRecordSizes) {
    struct Case {
        const char* name;
        unsigned long ours;
        unsigned long from_record;
        unsigned long device;
    } cases[] = {
        {"MXCFB_SEND_UPDATE (Kobo)", mx::MXCFB_SEND_UPDATE_KOBO, _IOW('F', 0x2E, mx::MxcfbUpdateData), 0x4040462EUL},
        {"MXCFB_WAIT_FOR_UPDATE_COMPLETE (Kobo)", mx::MXCFB_WAIT_FOR_UPDATE_COMPLETE_KOBO,
         _IOW('F', 0x2F, std::uint32_t), 0x4004462FUL},
        {"MXCFB_SEND_UPDATE (reMarkable 1)", mx::MXCFB_SEND_UPDATE_RM1, _IOW('F', 0x2E, mx::MxcfbUpdateDataRm1),
         0x4048462EUL},
        {"MXCFB_WAIT_FOR_UPDATE_COMPLETE (reMarkable 1)", mx::MXCFB_WAIT_FOR_UPDATE_COMPLETE_RM1,
         _IOWR('F', 0x2F, mx::MxcfbUpdateMarkerData), 0xC008462FUL},
    };
    for (const auto& c : cases) {
        std::printf("%s: 0x%08lX\n", c.name, c.from_record);
        EXPECT_EQ(c.from_record, c.device) << c.name;
        EXPECT_EQ(c.ours, c.device) << c.name;
    }
}

namespace {

// Where a field lands in an encoded frame: the bytes that differ between a
// frame with the field at zero and one with it at a value of distinct bytes
// (0x01, 0x0102 or 0x01020304); they must read back least significant first.
template <class Record, class Set>
Field locate(const char* name, const Record& base, Set set) {
    Record with = base;
    const std::size_t width = set(with);
    const auto a = base.encode();
    const auto b = with.encode();
    std::size_t first = a.size(), last = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        first = std::min(first, i);
        last = i;
    }
    if (first == a.size()) {
        ADD_FAILURE() << name << " changes no byte of the frame";
        return {name, 0, 0};
    }
    for (std::size_t k = 0; k < width && first + k < b.size(); ++k)
        EXPECT_EQ(b[first + k], width - k) << name << " is not little-endian";
    return {name, first, last - first + 1};
}

void expect_header(const char* record, const auto& frame) {
    const std::uint8_t want[6] = {'O', 'V', 'D', '2', 1, 0};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(frame[i], want[i]) << record << " header byte " << i;
}

}  // namespace

// The display-owner frames are written field by field, never as a struct:
// each field is found where the protocol puts it.
TEST(RecordLayout, DisplayOwnerFramesHaveTheProtocolsOffsets) {
    using display::Reply;
    using display::Request;
    // The kinds start at 1: the frames that locate the others carry 0 there.
    Request rq{};
    rq.kind = static_cast<display::RequestKind>(0);
    expect_header("Request", rq.encode());
    expect_layout("display Request", rq.encode().size(),
                  {locate("kind", rq,
                          [](Request& r) {
                              r.kind = display::RequestKind::Attach;
                              return std::size_t{1};
                          }),
                   locate("flag", rq,
                          [](Request& r) {
                              r.flag = 1;
                              return std::size_t{1};
                          }),
                   locate("x", rq,
                          [](Request& r) {
                              r.x = 0x0102;
                              return std::size_t{2};
                          }),
                   locate("y", rq,
                          [](Request& r) {
                              r.y = 0x0102;
                              return std::size_t{2};
                          }),
                   locate("width", rq,
                          [](Request& r) {
                              r.width = 0x0102;
                              return std::size_t{2};
                          }),
                   locate("height", rq,
                          [](Request& r) {
                              r.height = 0x0102;
                              return std::size_t{2};
                          }),
                   locate("waveform", rq,
                          [](Request& r) {
                              r.waveform = 0x01020304;
                              return std::size_t{4};
                          }),
                   locate("mode", rq,
                          [](Request& r) {
                              r.mode = 0x01020304;
                              return std::size_t{4};
                          }),
                   locate("marker", rq,
                          [](Request& r) {
                              r.marker = 0x01020304;
                              return std::size_t{4};
                          })},
                  display::kRequestSize,
                  {{"kind", 6, 1},
                   {"flag", 7, 1},
                   {"x", 8, 2},
                   {"y", 10, 2},
                   {"width", 12, 2},
                   {"height", 14, 2},
                   {"waveform", 16, 4},
                   {"mode", 20, 4},
                   {"marker", 24, 4}});
    EXPECT_EQ(display::kRequestSize, 28u);

    Reply rp{};
    rp.kind = static_cast<display::ReplyKind>(0);
    expect_header("Reply", rp.encode());
    expect_layout("display Reply", rp.encode().size(),
                  {locate("kind", rp,
                          [](Reply& r) {
                              r.kind = display::ReplyKind::Attached;
                              return std::size_t{1};
                          }),
                   locate("flag", rp,
                          [](Reply& r) {
                              r.flag = 1;
                              return std::size_t{1};
                          }),
                   locate("value", rp,
                          [](Reply& r) {
                              r.value = 0x01020304;
                              return std::size_t{4};
                          }),
                   locate("width", rp,
                          [](Reply& r) {
                              r.width = 0x0102;
                              return std::size_t{2};
                          }),
                   locate("height", rp,
                          [](Reply& r) {
                              r.height = 0x0102;
                              return std::size_t{2};
                          }),
                   locate("bpp", rp,
                          [](Reply& r) {
                              r.bpp = 0x0102;
                              return std::size_t{2};
                          }),
                   locate("stride", rp,
                          [](Reply& r) {
                              r.stride = 0x0102;
                              return std::size_t{2};
                          }),
                   locate("size", rp,
                          [](Reply& r) {
                              r.size = 0x01020304;
                              return std::size_t{4};
                          })},
                  display::kReplySize,
                  {{"kind", 6, 1},
                   {"flag", 7, 1},
                   {"value", 8, 4},
                   {"width", 12, 2},
                   {"height", 14, 2},
                   {"bpp", 16, 2},
                   {"stride", 18, 2},
                   {"size", 24, 4}});
    EXPECT_EQ(display::kReplySize, 32u);
}
