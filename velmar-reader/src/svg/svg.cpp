/*
 * Draws SVG pictures for an engine that calls in through a registered function. install stores the
 * font folder and the time budget, then registers render. render has preflight judge the raw XML,
 * tree turn it into a loaded Qt SVG picture with its images embedded, and finish paint that into
 * the caller's pixels under a deadline. Calling without a pixel buffer asks for the size alone,
 * and the parsed picture then waits in g_state for the call that draws it. One mutex covers that
 * shared state, and a refusal at any stage comes back as 0.
 */
#include "svg/svg.h"

#include <QBuffer>
#include <QByteArray>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

#include "orvell_platform/base64.h"
#include "orvell_platform/svg_uses.h"
#include "orvell_platform/text.h"

namespace velmar_reader::svg {

namespace fs = std::filesystem;
namespace text = orvell_platform::text;

namespace {

constexpr std::size_t MiB = 1048576;
// preflight and render both hold to this bound, so a document of exactly 2097152 bytes passes and
// one byte more is refused.
constexpr std::size_t kMaxDocument = 2 * MiB;
constexpr std::size_t kMaxPath = 4096;
constexpr std::size_t kMaxNodes = 4096;
// Counts the document node as well as the open elements, so 64 nested elements are the deepest
// that pass.
constexpr std::size_t kMaxAncestors = 64;
constexpr std::size_t kMaxAttribute = 2 * MiB;
constexpr std::size_t kMaxPathData = 131072;
constexpr int kMaxSide = 4096;
// Works together with kMaxSide: 2000 by 2000 is exactly at the bound and passes, while 4096 by 977
// has two permitted sides but 4001792 pixels and is refused.
constexpr std::uint64_t kMaxArea = 4000000;
// Bounds a single resource and also the sum over one picture's images, embedded ones included.
constexpr std::size_t kMaxImageBytes = 8 * MiB;
constexpr std::uint64_t kMaxImagePixels = 4000000;
constexpr int kMaxBookFonts = 16;
constexpr std::size_t kMaxFontBytes = 8 * MiB;
constexpr std::uintmax_t kMaxDirFontFile = 4 * MiB;
constexpr std::size_t kMaxHref = 4096;
constexpr const char* kDefaultFamily = "Gelasio";

// Application fonts added for SVG text, removed when no longer wanted.
struct Fonts {
    // Ids from QFontDatabase that this object owns. An id must sit in one Fonts object at a time,
    // or the font would be removed while another owner still counts on it.
    std::vector<int> ids;
    Fonts() = default;
    // The source is left empty so that its destructor removes nothing.
    Fonts(Fonts&& o) noexcept : ids(std::move(o.ids)) { o.ids.clear(); }
    // After the swap the old ids belong to the source, and are removed when that object is
    // destroyed rather than at the assignment.
    Fonts& operator=(Fonts&& o) noexcept {
        std::swap(ids, o.ids);
        return *this;
    }
    ~Fonts() {
        for (int id : ids) QFontDatabase::removeApplicationFont(id);
    }
};

// A loaded document with its final pixel size. Both sides are at least 1, which the pixel loops
// and the area sums rely on.
struct Picture {
    std::unique_ptr<QSvgRenderer> renderer;
    int width = 1, height = 1;
    Fonts book_fonts;  // the book's own fonts, for this picture only
};

// The last picture parsed, with the three values that identify it. The path and the bytes are
// copies, since the caller's buffers are borrowed for one call.
struct Cached {
    void* context = nullptr;
    std::string path, bytes;
    Picture picture;
};

// Set up by install and read or changed with g_mutex held.
struct State {
    fs::path fonts;
    std::chrono::milliseconds budget{0};
    // An engaged but empty value means that the folder was read and gave no fonts, so it is not
    // walked again for the next picture.
    std::optional<Fonts> fontdb;  // built on the first picture with text
    std::optional<Cached> cached;
};

// Held by render from its first look at the state to its return, resource callbacks included. It
// is not recursive, so a reader must not call render or install on the same thread.
std::mutex g_mutex;
std::optional<State> g_state;

// The borrowed application below draws on the `offscreen` platform unless
// the environment names another. The variable is set as the program
// starts, before main and before any thread: a picture may be drawn on the
// book's thread, and setting a variable while another thread reads the
// environment can move and free the table under it. (The toolkit's host
// sets the same at its own start in the programs that have a window.)
[[maybe_unused]] const bool kOffscreenUnlessNamed = (::setenv("QT_QPA_PLATFORM", "offscreen", 0), true);

// Qt draws text only with a GUI application object, and the program makes
// its own when its window comes, which is after the book is open and which
// no other may precede. A picture with text drawn before then borrows one
// for the length of the call: everything that needs it is made and dropped
// inside that call. Pictures without text need none.
class BorrowedGui {
public:
    BorrowedGui() { app_ = std::make_unique<QGuiApplication>(argc_, argv_); }

private:
    // QGuiApplication keeps a reference to the argument count and uses the argument array for as
    // long as it lives, so both are static rather than locals of the constructor.
    static inline int argc_ = 1;
    static inline char name_[] = "velmar-reader";
    static inline char* argv_[] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

// Drawing with a time limit. Qt SVG cannot be interrupted, but it hands
// every element to the painter on its own: this paint engine passes each
// call and each change of state on to a painter on the real image while
// there is time, and drops every call after that. A picture that ran out
// of time is refused, so a half-drawn one is never shown.
class TimedEngine final : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating operations before they arrive here; the
    // inner painter receives them in their original form and deals with them on the image.
    TimedEngine(QImage& target, std::chrono::steady_clock::time_point deadline)
        : QPaintEngine(AllFeatures), target_(target), deadline_(deadline) {}

    bool timed_out() const { return timed_out_; }

    // The device passed in is the TimedCanvas itself. The inner painter has to open the real image
    // instead, since opening the canvas would lead back to this engine.
    bool begin(QPaintDevice*) override { return inner_.begin(&target_); }
    bool end() override { return inner_.end(); }
    Type type() const override { return User; }

    // Copies the changed parts of the outer painter's state to the inner one. There is no deadline
    // check here, so the two stay in step even after drawing has stopped.
    void updateState(const QPaintEngineState& s) override {
        const DirtyFlags f = s.state();
        if (f & DirtyPen) inner_.setPen(s.pen());
        if (f & DirtyBrush) inner_.setBrush(s.brush());
        if (f & DirtyBrushOrigin) inner_.setBrushOrigin(s.brushOrigin());
        if (f & DirtyFont) inner_.setFont(s.font());
        if (f & DirtyBackground) inner_.setBackground(s.backgroundBrush());
        if (f & DirtyBackgroundMode) inner_.setBackgroundMode(s.backgroundMode());
        if (f & DirtyHints) {
            // Setting hints only adds to those already on, so the current ones are switched off
            // first. Otherwise antialiasing, once on, would stay on after the outer painter had
            // dropped it.
            inner_.setRenderHints(inner_.renderHints(), false);
            inner_.setRenderHints(s.renderHints(), true);
        }
        if (f & DirtyCompositionMode) inner_.setCompositionMode(s.compositionMode());
        if (f & DirtyOpacity) inner_.setOpacity(s.opacity());
        // The transform first: a clip is given in the coordinates of the
        // transform that comes with it.
        if (f & DirtyTransform) inner_.setTransform(s.transform());
        if (f & DirtyClipRegion) inner_.setClipRegion(s.clipRegion(), s.clipOperation());
        if (f & DirtyClipPath) inner_.setClipPath(s.clipPath(), s.clipOperation());
        // Comes after the region and the path because QPainter turns clipping on whenever either
        // is set; applied earlier, a disabled clip would be enabled again.
        if (f & DirtyClipEnabled) inner_.setClipping(s.isClipEnabled());
    }

    void drawRects(const QRect* r, int n) override {
        if (go()) inner_.drawRects(r, n);
    }
    void drawRects(const QRectF* r, int n) override {
        if (go()) inner_.drawRects(r, n);
    }
    void drawLines(const QLine* l, int n) override {
        if (go()) inner_.drawLines(l, n);
    }
    void drawLines(const QLineF* l, int n) override {
        if (go()) inner_.drawLines(l, n);
    }
    void drawEllipse(const QRectF& r) override {
        if (go()) inner_.drawEllipse(r);
    }
    void drawEllipse(const QRect& r) override {
        if (go()) inner_.drawEllipse(r);
    }
    void drawPath(const QPainterPath& p) override {
        if (go()) inner_.drawPath(p);
    }
    void drawPoints(const QPointF* p, int n) override {
        if (go()) inner_.drawPoints(p, n);
    }
    void drawPoints(const QPoint* p, int n) override {
        if (go()) inner_.drawPoints(p, n);
    }
    // Qt sends open lines and filled shapes through this one call, so the mode must choose both
    // the painter method and the fill rule. Drawing a polyline as a polygon would close and fill
    // it.
    void drawPolygon(const QPointF* p, int n, PolygonDrawMode mode) override {
        if (!go()) return;
        switch (mode) {
            case PolylineMode:
                inner_.drawPolyline(p, n);
                break;
            case ConvexMode:
                inner_.drawConvexPolygon(p, n);
                break;
            case WindingMode:
                inner_.drawPolygon(p, n, Qt::WindingFill);
                break;
            case OddEvenMode:
                inner_.drawPolygon(p, n, Qt::OddEvenFill);
                break;
        }
    }
    // Converts to floating point and hands over to the overload above, which makes the deadline
    // check for both.
    void drawPolygon(const QPoint* p, int n, PolygonDrawMode mode) override {
        QPolygonF points;
        for (int i = 0; i < n; ++i) points << QPointF(p[i]);
        drawPolygon(points.constData(), n, mode);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        if (go()) inner_.drawPixmap(r, pm, sr);
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& s) override {
        if (go()) inner_.drawTiledPixmap(r, pm, s);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags flags) override {
        if (go()) inner_.drawImage(r, image, sr, flags);
    }
    // Text comes as glyph outlines through drawPath (the engine's own way).

private:
    // Asked before a drawing call goes through. A call already running is not cut short: with a
    // budget of 100 ms, one that starts at 99 ms and takes 50 ms finishes, and the next is
    // dropped. Once late, the flag stays set and the clock is no longer read.
    bool go() {
        if (!timed_out_ && std::chrono::steady_clock::now() > deadline_) timed_out_ = true;
        return !timed_out_;
    }

    QImage& target_;
    QPainter inner_;
    std::chrono::steady_clock::time_point deadline_;
    // Set when a drawing call was dropped, not merely when the deadline passed. A picture whose
    // last call overruns is complete and still counts as in time.
    bool timed_out_ = false;
};

// The image as a paint device whose engine is the timed one.
class TimedCanvas final : public QPaintDevice {
public:
    // Keeps references, so the image must outlive the canvas.
    TimedCanvas(QImage& image, std::chrono::steady_clock::time_point deadline)
        : image_(image), engine_(image, deadline) {}
    ~TimedCanvas() override = default;
    QPaintEngine* paintEngine() const override { return &engine_; }
    bool timed_out() const { return engine_.timed_out(); }

protected:
    // Answers with the image's own measures, so that the outer painter computes sizes and
    // resolution as if it drew on the image directly.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return image_.width();
            case PdmHeight:
                return image_.height();
            case PdmWidthMM:
                return image_.widthMM();
            case PdmHeightMM:
                return image_.heightMM();
            case PdmNumColors:
                return image_.colorCount();
            case PdmDepth:
                return image_.depth();
            case PdmDpiX:
                return image_.logicalDpiX();
            case PdmDpiY:
                return image_.logicalDpiY();
            case PdmPhysicalDpiX:
                return image_.physicalDpiX();
            case PdmPhysicalDpiY:
                return image_.physicalDpiY();
            case PdmDevicePixelRatio:
                return static_cast<int>(image_.devicePixelRatio());
            case PdmDevicePixelRatioScaled:
                // Qt passes the ratio as an integer multiplied by a fixed scale, which keeps the
                // fraction that the plain ratio above loses.
                return static_cast<int>(image_.devicePixelRatio() * QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QImage& image_;
    // Mutable because paintEngine is const in Qt's interface and yet has to return a pointer
    // through which the engine can be changed.
    mutable TimedEngine engine_;
};

// Touches A to Z alone and leaves other bytes, UTF-8 sequences among them, as they are, whatever
// the locale.
std::string lower_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Registers the .ttf and .otf files under dir, subfolders included, using a stack instead of
// recursion. Entries that cannot be read or are too large are passed over, so the result may be
// empty but the walk goes on. Needs a GUI application to exist, which render sees to.
Fonts load_fonts(const fs::path& dir) {
    Fonts fonts;
    std::uintmax_t total = 0;
    std::vector<fs::path> stack{dir};
    while (!stack.empty()) {
        const fs::path p = stack.back();
        stack.pop_back();
        std::error_code ec;
        const auto st = fs::symlink_status(p, ec);
        // Symbolic links are not followed, so a link to a parent folder cannot make the walk
        // endless. This holds for dir itself too.
        if (ec || fs::is_symlink(st)) continue;
        if (fs::is_directory(st)) {
            std::vector<fs::path> entries;
            for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec))
                entries.push_back(it->path());
            // Sorting makes the order independent of how the file system lists entries, and with
            // it the choice of fonts that fit within the total.
            std::sort(entries.rbegin(), entries.rend());  // the smallest comes off first
            stack.insert(stack.end(), entries.begin(), entries.end());
            continue;
        }
        const std::string ext = lower_ascii(p.extension().string());
        if (ext != ".ttf" && ext != ".otf") continue;
        const auto size = fs::file_size(p, ec);
        // A file over the total is skipped without ending the walk. With 7 MiB taken, a 2 MiB font
        // is left out, but a later one of 1 MiB still fits, as exactly 8 MiB is allowed.
        if (ec || size > kMaxDirFontFile || total + size > kMaxFontBytes) continue;
        std::ifstream in(p, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (!in.good() && !in.eof()) continue;
        const int id =
            QFontDatabase::addApplicationFontFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        // Qt gives -1 for data it cannot use as a font. Such a file has no id to remove later,
        // though its bytes still count towards the total.
        if (id >= 0) fonts.ids.push_back(id);
        total += bytes.size();
    }
    return fonts;
}

// Fetches one resource in two calls: with a null buffer the reader tells the size, then it fills a
// buffer of that size. tree passes a null name and an index for the book's fonts, resolved a name
// and index 0 for images. Missing, empty and oversized resources all give nothing.
std::optional<std::string> resource(orvell_svg_resource_reader reader, void* context, const char* name, int index) {
    if (!reader) return std::nullopt;
    const unsigned size = reader(context, name, index, nullptr, 0);
    if (size < 1 || size > kMaxImageBytes) return std::nullopt;
    std::string bytes(size, '\0');
    // The second answer must repeat the first size; a different one means the buffer does not hold
    // the whole resource.
    if (reader(context, name, index, reinterpret_cast<unsigned char*>(bytes.data()), size) != size) return std::nullopt;
    return bytes;
}

// The running totals of one picture's referenced images.
struct Totals {
    std::size_t bytes = 0;
    std::uint64_t pixels = 0;
};

// A referenced image the picture may use: PNG or JPEG within the bounds.
// Gives its media type for the data URL.
std::optional<const char*> raster(std::string_view bytes, Totals& totals) {
    if (bytes.size() > kMaxImageBytes) return std::nullopt;
    // Added before the check, so totals are unusable after a refusal. That does no harm because
    // resolved gives up the whole picture on the first one.
    totals.bytes += bytes.size();
    if (totals.bytes > kMaxImageBytes) return std::nullopt;
    // Wraps the caller's bytes without copying them, so they must stay alive and unchanged until
    // the probe is done.
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const char* type = nullptr;
    // The type comes from the leading bytes, not from a file name or the media type a data URL
    // states.
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
        type = "png";
    else if (bytes.starts_with("\xff\xd8\xff"))
        type = "jpeg";
    if (!type) return std::nullopt;
    QImageReader probe;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    probe.setDevice(&buffer);
    probe.setFormat(type);
    // For these formats the size is read from the header, so an image with huge dimensions is
    // refused before its pixels are decoded.
    const QSize s = probe.size();
    if (!s.isValid()) return std::nullopt;
    const std::uint64_t area = static_cast<std::uint64_t>(s.width()) * static_cast<std::uint64_t>(s.height());
    if (area < 1 || area > kMaxImagePixels) return std::nullopt;
    // Counts each reference, even repeated ones to the same file. An image of 1500 by 1500 is
    // 2250000 pixels and passes once, but a second reference makes 4500000 and the picture is
    // refused.
    totals.pixels += area;
    if (totals.pixels > kMaxImagePixels) return std::nullopt;
    return type == std::string_view("png") ? "image/png" : "image/jpeg";
}

// Turns %XX into the byte it names: "%41" gives 4 * 16 + 1 = 65, the letter A. A plus sign stays a
// plus sign. The result may hold any byte, zero included, so callers check it afterwards.
std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be there: "%4" has size 2, and 0 + 2 >= 2 refuses it before the read
        // past its end.
        if (i + 2 >= s.size()) return std::nullopt;
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    return out;
}

// A data URL's bytes, decoded.
std::optional<std::string> data_url_bytes(std::string_view url) {
    const std::size_t comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::string_view head = url.substr(5, comma - 5);
    const std::string_view body = url.substr(comma + 1);
    // Read as a FictionBook's pictures are: lines (an attribute's are
    // spaces by then) passed over, any other byte outside base64 refused
    // rather than skipped into a shifted picture.
    if (head.ends_with(";base64")) return orvell_platform::from_base64(body, orvell_platform::Base64Spaces::skipped);
    return percent_decode(body);
}

// Rewrites the document so that every referenced image is an embedded data
// URL that passed the checks, and the default text family is set; nothing
// when any reference is refused.
std::optional<QByteArray> resolved(std::string_view bytes, std::string_view path, void* context,
                                   orvell_svg_resource_reader reader) {
    Totals totals;
    QXmlStreamReader in(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QByteArray out;
    QXmlStreamWriter w(&out);
    // True until the first start tag, which is the one to receive the default family.
    bool root = true;
    while (!in.atEnd()) {
        const auto token = in.readNext();
        switch (token) {
            case QXmlStreamReader::StartDocument:
                w.writeStartDocument();
                break;
            case QXmlStreamReader::EndDocument:
                w.writeEndDocument();
                break;
            case QXmlStreamReader::StartElement: {
                w.writeStartElement(in.namespaceUri().toString(), in.name().toString());
                for (const auto& ns : in.namespaceDeclarations())
                    w.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
                QXmlStreamAttributes attrs = in.attributes();
                // Text without a family of its own inherits this from the root. A family that the
                // document sets on its root is kept.
                if (root && !attrs.hasAttribute("font-family")) attrs.append("font-family", kDefaultFamily);
                root = false;
                const bool image = in.name() == QLatin1String("image");
                // Names are compared without their prefix, so href and xlink:href are treated
                // alike. Attributes other than an image's href are copied unchanged.
                for (auto& a : attrs) {
                    if (!image || a.name() != QLatin1String("href")) {
                        w.writeAttribute(a);
                        continue;
                    }
                    const std::string href = a.value().toString().toStdString();
                    std::string data;
                    if (href.starts_with("data:")) {
                        auto b = data_url_bytes(href);
                        // The decoded bytes serve for the check alone; the URL is written out as
                        // it came.
                        if (!b || !raster(*b, totals)) return std::nullopt;
                        w.writeAttribute(a);
                        continue;
                    }
                    // What remains is a relative path: these characters would start a fragment, a
                    // scheme or a query, or act as a separator on some systems.
                    if (href.empty() || href.size() > kMaxHref || href.find_first_of("#:?\\") != std::string::npos ||
                        href.find('\0') != std::string::npos || href.starts_with('/')) {
                        return std::nullopt;
                    }
                    auto decoded = percent_decode(href);
                    // Checked again after decoding, because "%2Fa.png" has no leading slash until
                    // it is decoded. The zero byte is looked for again below for the same reason,
                    // as "%00" decodes to one.
                    if (!decoded || !text::is_valid_utf8(*decoded) || decoded->starts_with('/')) return std::nullopt;
                    auto name = relative(path, *decoded);
                    if (!name || name->find('\0') != std::string::npos) return std::nullopt;
                    auto file = resource(reader, context, name->c_str(), 0);
                    if (!file) return std::nullopt;
                    auto type = raster(*file, totals);
                    if (!type) return std::nullopt;
                    const QByteArray b64 = QByteArray(file->data(), static_cast<qsizetype>(file->size())).toBase64();
                    // Keeps the attribute's namespace and name and replaces its value, so that Qt
                    // SVG finds the image inside the document and has no file to open.
                    w.writeAttribute(a.namespaceUri().toString(), a.name().toString(),
                                     QString("data:%1;base64,%2").arg(*type, QString::fromLatin1(b64)));
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                w.writeEndElement();
                break;
            case QXmlStreamReader::Characters:
                if (in.isCDATA())
                    w.writeCDATA(in.text().toString());
                else
                    w.writeCharacters(in.text().toString());
                break;
            case QXmlStreamReader::Comment:
                w.writeComment(in.text().toString());
                break;
            case QXmlStreamReader::ProcessingInstruction:
                w.writeProcessingInstruction(in.processingInstructionTarget().toString(),
                                             in.processingInstructionData().toString());
                break;
            default:
                break;
        }
    }
    // The reader also counts as finished after an XML error, so the loop ending does not prove
    // that the document was read whole.
    if (in.hasError()) return std::nullopt;
    return out;
}

// Turns the document into a Picture ready to draw, or nothing. with_text should be true only while
// a GUI application exists, since it registers fonts.
std::optional<Picture> tree(std::string_view bytes, std::string_view path, void* context,
                            orvell_svg_resource_reader reader, bool with_text) {
    if (preflight(bytes) == Preflight::Reject) return std::nullopt;
    Picture picture;
    if (with_text) {
        std::size_t total = 0;
        // Book fonts are asked for by index until one is missing. Unlike load_fonts, the first
        // font that exceeds the total ends the loop, so later ones are not tried.
        for (int index = 0; index < kMaxBookFonts; ++index) {
            auto font = resource(reader, context, nullptr, index);
            if (!font) break;
            total += font->size();
            if (total > kMaxFontBytes) break;
            const int id = QFontDatabase::addApplicationFontFromData(
                QByteArray(font->data(), static_cast<qsizetype>(font->size())));
            // The ids go into the picture at once, so each early return below also takes the fonts
            // out again.
            if (id >= 0) picture.book_fonts.ids.push_back(id);
        }
    }
    auto doc = resolved(bytes, path, context, reader);
    if (!doc) return std::nullopt;
    picture.renderer = std::make_unique<QSvgRenderer>();
    if (!picture.renderer->load(*doc) || !picture.renderer->isValid()) return std::nullopt;
    const QRectF box = picture.renderer->viewBoxF();
    QSizeF size = picture.renderer->defaultSize();
    // Without a usable default size, the view box gives the proportions and the size.
    if (size.isEmpty()) size = box.size();
    // Rounded to the nearest pixel and kept at 1 or more: 12.5 becomes 13, and 0.3 rounds to 0 and
    // is raised to 1.
    picture.width = std::max(1, static_cast<int>(std::lround(size.width())));
    picture.height = std::max(1, static_cast<int>(std::lround(size.height())));
    if (picture.width > kMaxSide || picture.height > kMaxSide ||
        static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height) > kMaxArea) {
        return std::nullopt;
    }
    return picture;
}

}  // namespace

// Resolves href against the folder of picture_path. With "OPS/text/pic.svg" and "../images/a.png",
// the folder gives OPS and text, the ".." takes text away, and the result is "OPS/images/a.png".
// The href must already be percent-decoded, as no decoding is done here.
std::optional<std::string> relative(std::string_view picture_path, std::string_view href) {
    if (picture_path.starts_with('/') || picture_path.find_first_of("\\:") != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string_view> segments;
    const std::size_t last = picture_path.rfind('/');
    // A picture path without a slash lies at the top, so the list starts empty.
    if (last != std::string_view::npos) {
        std::string_view dir = picture_path.substr(0, last);
        while (!dir.empty()) {
            const std::size_t slash = dir.find('/');
            segments.push_back(dir.substr(0, slash));
            if (slash == std::string_view::npos) break;
            dir.remove_prefix(slash + 1);
        }
    }
    while (true) {
        const std::size_t slash = href.find('/');
        const std::string_view seg = href.substr(0, slash);
        if (seg == "..") {
            // A step above the top is refused rather than ignored, which would point at a
            // different file.
            if (segments.empty()) return std::nullopt;
            segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        if (slash == std::string_view::npos) break;
        href.remove_prefix(slash + 1);
    }
    if (segments.empty()) return std::nullopt;
    std::string out;
    for (std::string_view s : segments) {
        // The loop above has used up the href's own "..", so one found here comes from the
        // picture's path, where it was copied without being resolved.
        if (s == "..") return std::nullopt;
        if (!out.empty()) out += '/';
        out += s;
    }
    return out;
}

// Reads the XML once without building a picture and tells whether it may be drawn and whether it
// needs fonts. Qt SVG is given the document only after this has passed it, so limits on size,
// depth and element kinds belong here.
Preflight preflight(std::string_view bytes) {
    if (bytes.size() > kMaxDocument || !text::is_valid_utf8(bytes)) return Preflight::Reject;
    QXmlStreamReader in(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
    std::size_t nodes = 1;  // the document node
    std::size_t depth = 0;  // open elements
    bool root_seen = false, has_text = false, in_text_run = false;
    std::vector<orvell_platform::svg_uses::Element> elements;
    std::vector<std::size_t> open;  // the open elements, by index
    while (!in.atEnd()) {
        const auto token = in.readNext();
        const bool characters = token == QXmlStreamReader::Characters;
        // Ends the current run of text, so that characters after a comment or a tag count as a new
        // node.
        if (!characters) in_text_run = false;
        switch (token) {
            case QXmlStreamReader::DTD:
                // Entities are declared in a document type, so refusing it keeps a short text from
                // expanding into a long one.
                return Preflight::Reject;
            case QXmlStreamReader::StartElement: {
                if (++nodes > kMaxNodes) return Preflight::Reject;
                // Ancestors: the open elements and the document node.
                if (depth + 1 > kMaxAncestors) return Preflight::Reject;
                ++depth;
                const QStringView name = in.name();
                if (!root_seen) {
                    if (name != QLatin1String("svg")) return Preflight::Reject;
                    root_seen = true;
                }
                for (const char* bad : {"set", "filter", "script", "animate", "foreignObject", "animateTransform"}) {
                    if (name == QLatin1String(bad)) return Preflight::Reject;
                }
                // Covers the filter primitives, whose names begin with these two letters, without
                // listing them.
                if (name.size() >= 2 && name.startsWith(QLatin1String("fe"))) return Preflight::Reject;
                // Decides in render whether fonts and a GUI application are needed at all.
                if (name == QLatin1String("text")) has_text = true;
                orvell_platform::svg_uses::Element element;
                // The root has no open element above it, so its parent stays at the default.
                if (!open.empty()) element.parent = open.back();
                for (const auto& a : in.attributes()) {
                    // Measured in UTF-8 bytes, after the XML escapes are resolved; the length of
                    // the Qt string would count UTF-16 units.
                    const qsizetype length = a.value().toUtf8().size();
                    if (static_cast<std::size_t>(length) > kMaxAttribute) return Preflight::Reject;
                    if (a.name() == QLatin1String("d") && static_cast<std::size_t>(length) > kMaxPathData) {
                        return Preflight::Reject;
                    }
                    if (a.name() == QLatin1String("id")) element.id = a.value().toString().toStdString();
                    // href or xlink:href, whichever namespace it is in.
                    if (name == QLatin1String("use") && a.name() == QLatin1String("href") && a.value().startsWith('#'))
                        element.use = a.value().mid(1).toString().toStdString();
                }
                // Taken before the push, when the size equals the index that the new element is
                // about to get.
                open.push_back(elements.size());
                elements.push_back(std::move(element));
                break;
            }
            case QXmlStreamReader::EndElement:
                --depth;
                if (!open.empty()) open.pop_back();
                break;
            case QXmlStreamReader::Characters:
                // Adjacent text and CDATA sections are one text node.
                if (!in_text_run) {
                    if (++nodes > kMaxNodes || depth + 1 > kMaxAncestors) return Preflight::Reject;
                }
                in_text_run = true;
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                if (++nodes > kMaxNodes || depth + 1 > kMaxAncestors) return Preflight::Reject;
                break;
            default:
                break;
        }
    }
    if (in.hasError() || !root_seen) return Preflight::Reject;
    // A use may point at a group that holds further uses, so few elements can draw very many: ten
    // levels that each use the one before twice make 1024 copies. The node limit does not see
    // this, hence a bound of its own.
    const auto drawn = orvell_platform::svg_uses::expanded(elements);
    if (!drawn || *drawn > orvell_platform::svg_uses::kMaxExpanded) return Preflight::Reject;
    return has_text ? Preflight::Text : Preflight::Plain;
}

// Calling it again replaces the state, and with it the cached picture and the loaded fonts.
void install(const fs::path& fonts_dir, std::chrono::milliseconds budget) {
    {
        std::lock_guard lock(g_mutex);
        g_state.emplace();
        g_state->fonts = fonts_dir;
        g_state->budget = budget;
    }
    // Registered after the state is in place, since render refuses without one, and outside the
    // lock, so that the engine's function does not run with g_mutex held.
    orvell_set_svg_renderer(&render);
}

namespace {

// Draws the picture into the engine's pixels (given a buffer), within the
// time allowed: 1, or 0 when refused.
int finish(const Picture& picture, std::string_view path, std::chrono::milliseconds budget, int* width, int* height,
           uint32_t* pixels, unsigned buf_size) {
    *width = picture.width;
    *height = picture.height;
    if (!pixels) return 1;
    // In bytes, and computed in 64 bits: 600 by 800 needs 1920000.
    const std::uint64_t needed =
        static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height) * 4;
    if (buf_size < needed) return 0;

    // Drawn straight into the engine's buffer and turned into its layout in
    // place: a canvas of its own beside it would be a second copy of the
    // picture (2 MB for a page-sized one) at the peak of a chapter's
    // preparation.
    QImage canvas(reinterpret_cast<uchar*>(pixels), picture.width, picture.height,
                  static_cast<qsizetype>(picture.width) * 4, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return 0;
    canvas.fill(Qt::transparent);
    {
        TimedCanvas timed(canvas, std::chrono::steady_clock::now() + budget);
        {
            // The inner block ends the painter before the timer's verdict is read, and thereby the
            // inner painter on the image. The pixels are complete before they are converted.
            QPainter painter(&timed);
            picture.renderer->render(&painter, QRectF(0, 0, picture.width, picture.height));
        }
        if (timed.timed_out()) {
            if (std::getenv("VELMAR_SVG_TRACE")) {
                const std::string line = "SVG render: " + std::string(path) + " took longer than " +
                                         std::to_string(budget.count()) + " ms and is not shown\n";
                std::fwrite(line.data(), 1, line.size(), stderr);
            }
            // The buffer now holds a partly drawn picture in Qt's layout; the 0 tells the caller
            // not to use it.
            return 0;
        }
    }
    // Converts premultiplied ARGB to the engine's layout: straight colours, with 255 minus alpha
    // in the top byte. Input and output are the same memory, which works because a pixel is read
    // into p before its own place is written.
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constBits()) +
                          static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
        for (int x = 0; x < picture.width; ++x) {
            const QRgb p = row[x];
            const unsigned a = static_cast<unsigned>(qAlpha(p));
            // Undoes the premultiplication with rounding: c = 64 and a = 128 give (16320 + 64) /
            // 128 = 128. It divides by a, so it may be called only in the branch where a is not 0.
            auto straight = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
            std::uint32_t out;
            if (a == 255) {
                out = p & 0xFFFFFFu;  // most of a picture: opaque, its colours as they are
            } else if (a == 0) {
                // Fully transparent, with black as its colour, since nothing can be recovered from
                // a colour multiplied by 0.
                out = 0xFF000000u;
            } else {
                out = ((255u - a) << 24) | (straight(static_cast<unsigned>(qRed(p))) << 16) |
                      (straight(static_cast<unsigned>(qGreen(p))) << 8) | straight(static_cast<unsigned>(qBlue(p)));
            }
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                   static_cast<std::size_t>(x)] = out;
        }
    }
    return 1;
}

}  // namespace

int render(const unsigned char* data, int size, const char* name, void* context, orvell_svg_resource_reader reader,
           int* width, int* height, uint32_t* pixels, unsigned buf_size) {
    try {
        // A null pixels is allowed here, as it marks the question for the size.
        if (size < 0 || static_cast<std::size_t>(size) > kMaxDocument || !data || !name || !width || !height) return 0;
        const std::string_view path(name);
        if (path.size() > kMaxPath || !text::is_valid_utf8(path)) return 0;
        const std::string_view bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));

        std::lock_guard lock(g_mutex);
        if (!g_state) return 0;
        State& state = *g_state;
        // The bytes are compared too, so a different document under the same name and context is
        // parsed afresh.
        const bool same = state.cached && state.cached->context == context && state.cached->path == path &&
                          state.cached->bytes == bytes;
        if (!same) {
            // Dropped before the new picture is built, so that two trees are not held together and
            // the old book's fonts are gone when the new ones are registered.
            state.cached.reset();
            const Preflight found = preflight(bytes);
            if (found == Preflight::Reject) return 0;
            if (std::getenv("VELMAR_SVG_TRACE")) {
                const std::string line = "SVG render: " + std::string(path) +
                                         ", text fonts=" + (found == Preflight::Text ? "true" : "false") + "\n";
                std::fwrite(line.data(), 1, line.size(), stderr);
            }
            const bool with_text = found == Preflight::Text;
            if (with_text && !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
                if (QCoreApplication::instance()) return 0;  // an application without a GUI: no text
                // Declared in this order so that they go in the other.
                BorrowedGui gui;
                // Kept out of state.fontdb, and the picture out of the cache, because neither may
                // outlive the borrowed application. Asking for the size and then drawing therefore
                // parses the picture twice on this path.
                Fonts fonts = load_fonts(state.fonts);
                auto picture = tree(bytes, path, context, reader, true);
                if (!picture) return 0;
                return finish(*picture, path, state.budget, width, height, pixels, buf_size);
            }
            if (with_text && !state.fontdb) state.fontdb = load_fonts(state.fonts);
            auto picture = tree(bytes, path, context, reader, with_text);
            if (!picture) return 0;
            state.cached = Cached{context, std::string(path), std::string(bytes), std::move(*picture)};
        }
        const int drawn = finish(state.cached->picture, path, state.budget, width, height, pixels, buf_size);
        // The tree is kept from the size's question to the drawing that
        // follows it; once drawn, the engine keeps the picture, and the tree
        // (with every image it refers to decoded) would stay for nothing.
        if (pixels) state.cached.reset();
        return drawn;
    } catch (...) {
        // Nothing may unwind into the engine.
        return 0;
    }
}

}  // namespace velmar_reader::svg
