/*
 * Decodes the embedded skin into bitmaps keyed by id, and keeps a second, recoloured set plus role
 * colours that the editor draws from. The data is an eight-byte magic, a bitmap count, and for
 * each bitmap its id, size and run-length pixels, all in little-endian 32-bit words checked
 * against the skin table. One shared instance is built on first use and dropped by release_shared.
 * adjust always recolours from the decoded originals.
 */
#include "editor/skin/skin.h"

#include <memory>
#include <stdexcept>

#include "editor/skin/skin_table.h"

namespace tk::editor {

namespace {

namespace p = palette;

// One entry per SkinColour in enum order; the last two are the White and Black roles that adjust
// leaves alone.
constexpr std::array<ui::Pixel, kSkinColourCount> kDefaultColours{
    p::Backdrop,     p::Panel, p::PanelEdge, p::Well,      p::RowAlternate, p::Text,   p::Label,
    p::LabelShadow,  p::Label, p::Text,      p::Text,      p::Accent,       p::Accent, p::Lamp,
    p::Alert,        p::Well,  p::Text,      p::PanelEdge, p::Keyswitch,    p::Cursor, ui::rgb(255, 255, 255),
    ui::rgb(0, 0, 0)};

// Text fields that the recolouring leaves alone, so white text stays white.
const std::map<int, std::vector<ui::Rect>> kColouredAreas = {
    {103, {{0, 0, 374, 25}}},  // the part list: only its heading band turns
};

class Reader {
public:
    explicit Reader(std::span<const unsigned char> data) : data_(data) {}
    std::uint32_t next()
    {
        // at_ never passes the end, since it only advances after this check or after expect's size
        // check.
        if (data_.size() - at_ < 4) throw std::runtime_error("skin data ends early");
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(data_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
        at_ += 4;
        return value;
    }
    void expect(std::string_view magic)
    {
        // Reads from the start of the data whatever was read before, so it must be called first.
        if (data_.size() < magic.size() ||
            std::string_view(reinterpret_cast<const char*>(data_.data()), magic.size()) != magic)
            throw std::runtime_error("skin data has no header");
        at_ = magic.size();
    }

private:
    std::span<const unsigned char> data_;
    std::size_t at_ = 0;
};

ui::Image decode(Reader& in, const SkinBitmapSize& size)
{
    auto id = in.next();
    auto width = in.next();
    auto height = in.next();
    // Each record must repeat the id and size that the table lists for it.
    if (static_cast<int>(id) != size.Id || static_cast<int>(width) != size.Width ||
        static_cast<int>(height) != size.Height)
        throw std::runtime_error("skin bitmap " + std::to_string(size.Id) + " is not the listed size");
    ui::Image image(size.Width, size.Height);
    std::size_t filled = 0;
    for (std::uint32_t runs = in.next(); runs > 0; --runs) {
        std::uint32_t length = in.next();
        ui::Pixel pixel = in.next();
        // Each run is checked against the pixels still unfilled before it is written, and the runs
        // must cover the image exactly: a 2x2 image takes runs of 3 and 1, but not 3 and 2.
        if (length > image.pixels().size() - filled) throw std::runtime_error("skin bitmap overflows");
        std::fill_n(image.pixels().begin() + static_cast<std::ptrdiff_t>(filled), length, pixel);
        filled += length;
    }
    if (filled != image.pixels().size()) throw std::runtime_error("skin bitmap is short");
    return image;
}

}  // namespace

Skin::Skin(std::span<const unsigned char> data) : colours_(kDefaultColours)
{
    Reader in(data);
    in.expect("TKSKIN01");
    // The count includes the octave labels, which follow the table's bitmaps.
    if (in.next() != kSkinBitmaps.size() + 1) throw std::runtime_error("skin data holds other bitmaps");
    for (const SkinBitmapSize& size : kSkinBitmaps) drawn_[size.Id] = decode(in, size);
    drawn_[kOctaveLabels.Id] = decode(in, kOctaveLabels);
    // Until adjust runs, the shown bitmaps are plain copies of the decoded ones.
    shown_ = drawn_;
}

namespace {

std::unique_ptr<Skin>& shared_skin()
{
    static std::unique_ptr<Skin> skin;
    return skin;
}

}  // namespace

Skin& Skin::shared()
{
    auto& skin = shared_skin();
    if (!skin) skin = std::make_unique<Skin>(embedded_skin_data());
    return *skin;
}

void Skin::release_shared() { shared_skin().reset(); }

const ui::Image& Skin::bitmap(int id) const
{
    auto found = shown_.find(id);
    if (found == shown_.end()) throw std::out_of_range("no skin bitmap " + std::to_string(id));
    return found->second;
}

void Skin::adjust(const ColourAdjustment& adjustment)
{
    adjustment_ = adjustment;
    // Starting again from the decoded bitmaps keeps adjustments from compounding: two calls with
    // hue 30 give a 30-degree turn, not 60.
    shown_ = drawn_;
    for (auto& [id, image] : shown_) {
        auto areas = kColouredAreas.find(id);
        recolour(image, areas == kColouredAreas.end() ? std::span<const ui::Rect>{} : areas->second, adjustment);
    }
    colours_ = kDefaultColours;
    // An all-zero adjustment stops here with the default colours restored.
    if (adjustment.is_identity()) return;
    for (int i = 0; i < kSkinColourCount; ++i) {
        auto role = static_cast<SkinColour>(i);
        if (role != SkinColour::White && role != SkinColour::Black)
            colours_[static_cast<std::size_t>(i)] = recolour(colours_[static_cast<std::size_t>(i)], adjustment);
    }
}

}  // namespace tk::editor
