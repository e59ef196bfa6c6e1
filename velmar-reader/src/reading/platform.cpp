#include "reading/platform.h"

namespace velmar_reader::app {

ReaderPlatform::ReaderPlatform(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), frame_(static_cast<std::size_t>(width) * height, 0xFFFF)
{
}

ReaderPlatform::~ReaderPlatform()
{
    if (host_) host_->detach_frame();
}

orvell_platform::Result<std::unique_ptr<ReaderPlatform>> ReaderPlatform::create(std::uint32_t width,
                                                                                std::uint32_t height)
{
    std::unique_ptr<ReaderPlatform> p(new ReaderPlatform(width, height));
    velmar_ui::toolkit::HostOptions options;
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
    options.log_tag = "velmar-reader";
    auto host = velmar_ui::toolkit::Host::create(options);
    if (!host) return std::unexpected(host.error());
    p->host_ = std::move(*host);
    if (auto attached = p->host_->attach_frame(
            {p->frame_.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width)});
        !attached) {
        return std::unexpected(attached.error());
    }
    return p;
}

orvell_platform::Status ReaderPlatform::resize(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint16_t> fresh(static_cast<std::size_t>(width) * height, 0xFFFF);
    if (auto attached =
            host_->attach_frame({fresh.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width)});
        !attached) {
        // The host keeps the frame it had when it refuses another.
        return attached;
    }
    frame_ = std::move(fresh);
    width_ = width;
    height_ = height;
    return {};
}

std::string framebuffer_device(const char* env_value)
{
    return env_value && *env_value ? std::string(env_value) : std::string("/dev/fb0");
}

}  // namespace velmar_reader::app
