// The frames of a capture, in capture order: one picture dump (a whole-video
// file, or one image), or the images of a per-image capture given as files
// or as a directory. Images are put in the order they were written (their
// modification times): the four-digit number in their names is one counter
// shared by both image ports that starts again whenever a module runs out,
// so it is no frame number.
#ifndef KALVOR_TOOLS_DUMP_PICTURES_CAPTURE_H
#define KALVOR_TOOLS_DUMP_PICTURES_CAPTURE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dump/pictures/CaptureOptions.h"
#include "dump/pictures/FrameCrcWorker.h"
#include "dump/pictures/FrameReader.h"
#include "dump/pictures/LayoutResolver.h"
#include "dump/pictures/PaddedFrame.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {

// The order images were written in, the one order of a per-image capture:
// modification time, and for equal times (a coarse clock) the image number.
struct ImageStamp {
    int64_t modifiedNs = 0;
    uint32_t number = 0;
};
inline bool WrittenBefore(const ImageStamp& a, const ImageStamp& b) {
    return a.modifiedNs != b.modifiedNs ? a.modifiedNs < b.modifiedNs : a.number < b.number;
}

// Puts `items` in the order they were written. The file system's clock is
// coarse (a few milliseconds), so images written in one tick tie; the one
// counter only counts up, and starts again from 1 only after the image it
// follows, so within a tie the numbers that go on from the last image
// before it come first, then those that start again, each in rising order.
// By number alone, a restart (0001 after 0009 in the same tick) would be
// put first and would split one capture into two.
template <typename T, typename StampOf>
void SortAsWritten(std::vector<T>& items, StampOf stampOf) {
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return WrittenBefore(stampOf(a), stampOf(b)); });
    bool anyBefore = false;
    uint32_t lastBefore = 0;
    for (size_t begin = 0; begin < items.size();) {
        const int64_t tick = stampOf(items[begin]).modifiedNs;
        size_t end = begin + 1;
        while (end < items.size() && stampOf(items[end]).modifiedNs == tick) {
            ++end;
        }
        if (anyBefore) {
            std::stable_partition(items.begin() + begin, items.begin() + end,
                                  [&](const T& item) { return stampOf(item).number > lastBefore; });
        }
        lastBefore = stampOf(items[end - 1]).number;
        anyBefore = true;
        begin = end;
    }
}

// Why the order SortAsWritten gives a series of images may not be the
// order they were written: the times are the only record of it, and a copy
// that keeps none (FAT, a zip, tar or cp without -p) gives every image the
// same time, or its own copy's.
struct ImageOrderDoubt {
    // Images whose time, to the whole second, another image shares: the
    // library's writes carry the clock's fraction, a FAT stick, a zip or a
    // tar without them do not.
    uint64_t sharingSeconds = 0;
    // Places where, in time order, the number falls to another than 1: the
    // one counter only counts up, and starts again at 1.
    uint64_t againstNumbers = 0;
    uint64_t images = 0;
    bool Any() const { return sharingSeconds != 0 || againstNumbers != 0; }
};
// `stamps` in the order SortAsWritten put them.
ImageOrderDoubt DoubtOfOrder(const std::vector<ImageStamp>& stamps);
// "12 of the 30 images share their time to the second" and/or "at 3 places
// their times put a number before a lower one other than 1".
std::string DoubtText(const ImageOrderDoubt& doubt);

// The captures of a series of images, in the order they were written: the
// one counter restarts whenever a module of a capture runs out, so a
// restart ends the capture only when the images after it come from a module
// that is done (it wrote the image before the restart, or an earlier
// restart ended it) or from one the capture has not seen; an image of a
// module of the capture still dumping (setsave,1,2,5,0: the other module's
// last images, numbered from 1 again) stays in it. Returns each image's
// capture, counted from 1.
struct WrittenImage {
    int module = 0;
    uint32_t number = 0;
};
std::vector<uint32_t> ImageCaptures(const std::vector<WrittenImage>& images);

// A line a capture has to say once: the buffer found for it, a cut frame,
// a link not read.
struct CaptureNote {
    bool warning = false;
    std::string text;  // without the program's name
};

// "kalvor-dump: TEXT" or "kalvor-dump: warning: TEXT" on `out`.
void SayNote(FILE* out, const CaptureNote& note);

// The warning that the `leftover` bytes after the `frames` whole frames of
// `path` are left out, a cut frame (`frameText`: "a WxH ... frame of N
// bytes"), for a capture and a YUV4MPEG2 file alike.
CaptureNote CutFrameNote(const std::string& path, uint64_t leftover, uint64_t frames,
                         const std::string& frameText);

class Capture {
public:
    // Opens `inputs`: bad usage when the command line is at fault (a file
    // that holds no pictures, a size it must give, a buffer in doubt where
    // the options stop on one), a failure when a file is. What it has to say
    // (the buffer found, cut frames) goes to standard error, or is kept in
    // Said() when the options ask.
    Tools::Status Open(const std::vector<std::string>& inputs, const CaptureOptions& options);
    const std::vector<CaptureNote>& Said() const { return said_; }
    // How the buffer of the first file was decided, and what it was
    // decided from: for the commands that say why a capture has no frame
    // in a log, and the report's pictures of the buffers in doubt.
    const LayoutDecision& Decision() const { return decision_; }
    const LayoutQuestion& Question() const { return question_; }
    // The CRC log the buffer was decided with: the one the check reads.
    const CrcLogRef& Log() const { return log_; }
    // What the CRCs cover: the visible rows, or the whole buffer.
    CrcArea Area() const { return crcArea_; }
    // Closes the file open for reading; the next read opens it again.
    void Release();

    uint64_t Frames() const { return total_; }
    // The pictures as Read() hands them on: packed, NV21 as NV12.
    const Tools::Picture420& picture() const { return picture_; }
    // As the files hold them: the buffer, padding included.
    const Tools::Picture420& stored() const { return stored_; }
    // The capture is of images, each a file of its own.
    bool PerImage() const { return perImage_; }
    Tools::Status Read(uint64_t index, std::vector<uint8_t>& frame);
    // `length` bytes of frame `index` from byte `offset` of the frame.
    Tools::Status ReadPart(uint64_t index, uint64_t offset, uint8_t* out, uint64_t length);
    // CRC-32 of frame `index`'s luma plane and of its chroma as stored, the
    // CRC log's convention, over the visible rows or the whole buffer as
    // the options say; read in pieces that stay in the cache between the
    // read and the CRC (a whole 4K frame would go out to memory and back).
    Tools::Status Crc(uint64_t index, uint32_t& luma, uint32_t& chroma);
    // The file a frame of a capture of several files comes from, for
    // reports; empty for a capture of one file.
    std::string Describe(uint64_t index) const;
    // The directory the capture lies in.
    const std::string& Directory() const { return directory_; }
    // Every file the capture reads, for refusing to write over one.
    const std::vector<Tools::FileIdentity>& Inputs() const { return inputs_; }

private:
    Tools::Status OpenFiles(const std::vector<std::string>& inputs, const CaptureOptions& options);
    // Images whose times may not give their order, put in the CRC log's
    // order where the log beside them holds their CRC pairs; says which.
    Tools::Status OrderByLog(const ImageOrderDoubt& doubt);
    // One file of the capture. Only the file being read is open, so that a
    // capture of thousands of images needs one descriptor, not thousands.
    struct Source {
        std::string path;
        uint64_t frames = 0;
        uint64_t first = 0;  // capture index of its first frame
    };
    size_t SourceOf(uint64_t index) const;
    // The reader of frame `index`'s file, opened when it is not the open one.
    Tools::Status ReaderOf(uint64_t index, uint64_t& frameInFile);
    // Images found in a directory, which others may share, are not read
    // through a link planted at their names; files named are read as named.
    Tools::FinalLink FoundLink() const {
        return scanned_ ? Tools::FinalLink::kRefuse : Tools::FinalLink::kFollow;
    }

    std::vector<Source> sources_;
    std::vector<Tools::FileIdentity> inputs_;
    FrameReader reader_;
    size_t open_ = SIZE_MAX;  // the source the reader holds
    // The CRC of the frame after the one taken, on a thread of its own,
    // for the source `workerSource_`; `lastCrc_` the frame taken last.
    std::unique_ptr<FrameCrcWorker> worker_;
    size_t workerSource_ = SIZE_MAX;
    bool crcTaken_ = false;
    uint64_t lastCrc_ = 0;
    std::vector<uint8_t> buffer_;  // a padded frame, as read
    std::vector<uint8_t> cache_;   // the visible picture ReadPart() reads from
    bool cached_ = false;
    uint64_t cachedIndex_ = 0;
    std::vector<CaptureNote> said_;
    LayoutDecision decision_;
    LayoutQuestion question_;
    CrcLogs ownLogs_;  // when the command holds none
    CrcLogRef log_;
    Tools::Picture420 stored_;
    Tools::Picture420 picture_;
    CrcArea crcArea_ = CrcArea::kVisible;
    bool perImage_ = false;
    uint64_t total_ = 0;
    std::string directory_;
    bool scanned_ = false;  // the files are a directory's images
};

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_DUMP_PICTURES_CAPTURE_H
