/*
 * Reads one side of a comparison piece by piece, so PSNR of a frame comes from partial sums and
 * not from two whole frames in memory. Open or Wrap settles where the samples come from and then
 * fixes the shape of a part, so one of them must run before a read. CompareFrames asks both sides
 * for the same sample range, luma first and then chroma, and adds up the squared errors. Frame
 * numbers given by callers count from StartAt's frame; the shift to the files' own numbers is made
 * where the bytes are read. OpenReference and SameGeometry prepare the second side, and
 * ToDumpLayout turns a planar frame back into dump form.
 */
#include "dump/checks/CompareSource.h"

#include <algorithm>

#include "dump/pictures/PictureConvert.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

using Tools::Layout;
using Tools::Picture420;
using Tools::Status;

Status CompareSource::Open(const std::vector<std::string>& paths, const CaptureOptions& options) {
    // The length test comes first so the subtraction below cannot wrap; a path that is only ".y4m"
    // goes to the capture. Several paths do too, whatever their endings, and the ending is matched
    // in lower case alone.
    y4m_ = paths.size() == 1 && paths[0].size() > 4 &&
           paths[0].compare(paths[0].size() - 4, 4, ".y4m") == 0;
    Status status = y4m_ ? y4mReader_.Open(paths[0]) : capture_.Open(paths, options);
    if (!status.ok()) {
        return status;
    }
    y4mSaid_.clear();
    if (y4m_ && y4mReader_.LeftoverBytes() != 0) {
        // A file still being written, or cut short: its last frame is no
        // frame, said as a capture's is.
        y4mSaid_.push_back(CutFrameNote(paths[0], y4mReader_.LeftoverBytes(), y4mReader_.Frames(),
                                        "a " + Describe() + " YUV4MPEG2 frame of " +
                                            std::to_string(y4mReader_.FrameBytesWithLine()) +
                                            " bytes with its FRAME line"));
        if (options.sayBuffer) {
            SayNote(stderr, y4mSaid_.back());
        }
    }
    SetShape();
    return status;
}

// Keeps a pointer, not a copy. The capture must be open before the call, because the shape is
// taken from its picture at once.
void CompareSource::Wrap(Capture& capture) {
    y4m_ = false;
    wrapped_ = &capture;
    SetShape();
}

void CompareSource::SetShape() {
    // A .y4m holds planar samples, 16-bit words above 8 bits.
    shape_.bits = Bits();
    shape_.bytes = Picture().bytesPerSample();
    // The picture of a .y4m above 8 bits may itself say P010, though its words are planar with the
    // value at the bottom, so y4m_ overrides the layout here and on the next line.
    shape_.shift = !y4m_ && Picture().layout() == Layout::kP010 ? 6 : 0;
    shape_.interleaved = !y4m_ && Picture().layout() != Layout::kI420;
    // Room for a full piece of both chroma planes: 2 * 65,536 samples, 262,144 bytes for two-byte
    // ones. A luma piece fills at most half.
    buffer_.resize(static_cast<size_t>(2 * kPieceSamples * shape_.bytes));
}

std::string CompareSource::Describe() const {
    return Picture().SizeText() + " " + std::to_string(Bits()) + "-bit";
}

// `shownIndex` is not shifted here: ReadBytes adds first_, and adding it twice would read a later
// frame.
Status CompareSource::ReadPart(uint64_t index, bool chroma, uint64_t first, uint64_t count,
                               FramePlanes& part) {
    const uint64_t bytes = shape_.bytes;
    const uint64_t lumaBytes = Picture().lumaBytes();
    const uint64_t planeBytes = Picture().chromaSamples() * bytes;
    // The sample counts in shape_ are zero, so whichever of luma and chroma is not read stays
    // empty and sums to nothing in SquaredErrors.
    part = shape_;
    uint8_t* out = buffer_.data();
    if (!chroma) {
        part.y = out;
        part.lumaSamples = count;
        return ReadBytes(index, first * bytes, out, count * bytes);
    }
    part.chromaSamples = count;
    part.u = out;
    if (shape_.interleaved) {
        // A U and V pair takes two samples, hence the doubled offset and length. In 8-bit 1080p
        // NV12, a piece from chroma sample 65,536 starts at byte 2,073,600 + 131,072 = 2,204,672.
        return ReadBytes(index, lumaBytes + 2 * first * bytes, out, 2 * count * bytes);
    }
    part.v = out + count * bytes;
    // Planar chroma needs two reads, U and V lying a whole plane apart in the file but back to
    // back in the buffer.
    Status status = ReadBytes(index, lumaBytes + first * bytes, out, count * bytes);
    return status.ok() ? ReadBytes(index, lumaBytes + planeBytes + first * bytes,
                                   out + count * bytes, count * bytes)
                       : status;
}

Status CompareSource::Read(uint64_t shownIndex, PlanarFrame& frame) {
    const uint64_t index = shownIndex + first_;
    frame.picture = Picture();
    frame.bits = Bits();
    if (y4m_) {
        frame.samples.resize(static_cast<size_t>(Picture().frameBytes()));
        return y4mReader_.ReadPart(index, 0, frame.samples.data(), frame.samples.size());
    }
    if (Status status = Cap().Read(index, raw_); !status.ok()) {
        return status;
    }
    // ToPlanar hands the planes over in up to two pieces; joined in order they give the Y, U, V
    // run that PlanarSample indexes.
    Piece pieces[2];
    const int count = ToPlanar(raw_.data(), Cap().picture(), scratch_, pieces);
    frame.samples.clear();
    for (int p = 0; p < count; ++p) {
        frame.samples.insert(frame.samples.end(), pieces[p].data, pieces[p].data + pieces[p].size);
    }
    return Status::Ok();
}

Status CompareSource::ReadBytes(uint64_t shownIndex, uint64_t offset, uint8_t* out,
                                uint64_t length) {
    const uint64_t index = shownIndex + first_;
    return y4m_ ? y4mReader_.ReadPart(index, offset, out, length)
                : Cap().ReadPart(index, offset, out, length);
}

// Each side adds its own first_: with `b` started at 10, index 5 sets frame 5 of `a`, if not
// moved, against file frame 15 of `b`.
Status CompareFrame(CompareSource& a, CompareSource& b, uint64_t index, PlanePsnr& psnr) {
    return CompareFrames(a, index, b, index, psnr);
}

Status CompareFrames(CompareSource& a, uint64_t aIndex, CompareSource& b, uint64_t bIndex,
                     PlanePsnr& psnr) {
    // A's plane sizes drive the reads of both sides, so SameGeometry must hold beforehand.
    const Picture420& picture = a.Picture();
    const uint64_t counts[3] = {picture.lumaSamples(), picture.chromaSamples(),
                                picture.chromaSamples()};
    uint64_t sums[3] = {0, 0, 0};
    for (int chroma = 0; chroma < 2; ++chroma) {
        const uint64_t samples = counts[chroma];
        // 1080p luma, 2,073,600 samples, takes 32 pieces, the last of 41,984. `psnr` is written
        // only after every piece has been read.
        for (uint64_t first = 0; first < samples; first += kPieceSamples) {
            const uint64_t count = std::min(kPieceSamples, samples - first);
            FramePlanes partA;
            FramePlanes partB;
            if (Status status = a.ReadPart(aIndex, chroma != 0, first, count, partA);
                !status.ok()) {
                return status;
            }
            if (Status status = b.ReadPart(bIndex, chroma != 0, first, count, partB);
                !status.ok()) {
                return status;
            }
            uint64_t part[3];
            SquaredErrors(partA, partB, part);
            for (int p = 0; p < 3; ++p) {
                sums[p] += part[p];
            }
        }
    }
    psnr = PsnrOf(sums, counts, std::max(a.Bits(), b.Bits()));
    return Status::Ok();
}

Status OpenReference(const std::string& path, const CaptureOptions& options, const CompareSource& a,
                     CompareSource& b) {
    CaptureOptions reference = options;
    const bool y4m = path.size() > 4 && path.compare(path.size() - 4, 4, ".y4m") == 0;
    Tools::DumpName name;
    // A name that gives a size is left to speak for itself; filling in A's values would override
    // it.
    const bool named = Tools::ParseDumpName(Tools::BaseName(path), name) && name.width != 0;
    if (!y4m && !named) {
        // Size and format are filled in separately, so giving one option still takes the other
        // from A.
        if (!reference.hasSize) {
            reference.hasSize = true;
            reference.width = a.Picture().width();
            reference.height = a.Picture().height();
        }
        if (!reference.hasFormat) {
            reference.hasFormat = true;
            // A .y4m's planes are read as I420 or P010 whatever it holds;
            // a raw reference beside one is taken as a dump would be.
            reference.layout = !a.IsY4m()     ? a.StoredLayout()
                               : a.Bits() > 8 ? Layout::kP010
                                              : Layout::kNv12;
        }
    }
    Status opened = b.Open({path}, reference);
    if (opened.IsUsage()) {
        // The buffers B may lie in are pinned with the options of B.
        std::string text = opened.message();
        for (const char* option : {"--stride", "--plane-height", "--format"}) {
            // The space ends the option's name, so a longer option starting alike is left alone.
            const std::string word = std::string(option) + " ";
            // "--stride 2048" becomes "--ref-stride 2048". The text grows by four characters, and
            // the search resumes after the renamed option.
            for (size_t at = text.find(word); at != std::string::npos;
                 at = text.find(word, at + word.size() + 4)) {
                text.replace(at, 2, "--ref-");
            }
        }
        return Status::Usage(text);
    }
    return opened;
}

// Layouts may differ, NV12 against I420 for one, since the sums handle either chroma arrangement.
Status SameGeometry(const CompareSource& a, const CompareSource& b) {
    if (a.Picture().width() != b.Picture().width() ||
        a.Picture().height() != b.Picture().height() || a.Bits() != b.Bits()) {
        return Status::Failure("different pictures: " + a.Describe() + " against " + b.Describe());
    }
    return Status::Ok();
}

void ToDumpLayout(const PlanarFrame& frame, std::vector<uint8_t>& dumped, Picture420& picture) {
    const bool wide = frame.bits > 8;
    // The geometry was made once already; the same size makes again.
    (void)Picture420::Make(frame.picture.width(), frame.picture.height(),
                           wide ? Layout::kP010 : Layout::kI420, picture);
    if (!wide) {
        dumped.assign(frame.samples.begin(),
                      frame.samples.begin() + static_cast<ptrdiff_t>(picture.frameBytes()));
        return;
    }
    const uint64_t luma = picture.lumaSamples();
    const uint64_t chroma = picture.chromaSamples();
    dumped.resize(static_cast<size_t>(picture.frameBytes()));
    auto put = [&](uint64_t word, uint64_t sample) {
        const uint32_t value = PlanarSample(frame, sample);
        // Brings any depth to ten bits: a 12-bit 4095 becomes 1023 and is stored as 0xFFC0, low
        // byte first; a 9-bit 511 becomes 1022.
        const uint32_t ten =
            frame.bits >= 10 ? value >> (frame.bits - 10) : value << (10 - frame.bits);
        const uint32_t top = ten << 6;
        dumped[2 * word] = static_cast<uint8_t>(top & 0xff);
        dumped[2 * word + 1] = static_cast<uint8_t>(top >> 8);
    };
    for (uint64_t i = 0; i < luma; ++i) {
        put(i, i);
    }
    for (uint64_t i = 0; i < chroma; ++i) {
        // U and V, a plane each in the source, alternate word by word after the luma.
        put(luma + 2 * i, luma + i);
        put(luma + 2 * i + 1, luma + chroma + i);
    }
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
