/*
 * Turns a list of dump files, or a directory of images, into one run of numbered frames and serves
 * their bytes and CRCs. OpenFiles() gathers and orders the files, measures each, settles one
 * buffer for all of them in stored_, and lays their frames end to end in sources_; where the times
 * leave the order in doubt, OrderByLog() then rearranges them by their CRCs. Afterwards Read(),
 * ReadPart() and Crc() go through ReaderOf(), which maps a capture index to a file and a frame in
 * it and keeps that file open in reader_. open_ is an index into sources_, so whatever reorders
 * sources_ must call Release().
 */
#include "dump/pictures/Capture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>

#include "cli/InputFile.h"
#include "cli/TerminalText.h"
#include "formats/DirectoryScan.h"
#include "formats/DumpName.h"

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::BaseName;
using Tools::DumpKind;
using Tools::DumpName;
using Tools::GuessLayout;
using Tools::Layout;
using Tools::LayoutName;
using Tools::ParseDumpName;
using Tools::Picture420;
using Tools::TerminalText;

// The part before the last slash, in a form that can be joined with a file name: "a/b.yuv" gives
// "a", "b.yuv" gives "." and "/b.yuv" gives "/", where a plain cut at the slash would give an
// empty string.
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// A file on its way to becoming a Source. The name is filled in while the inputs are gathered, but
// `bytes` stays 0 until OpenFiles() has opened the file to measure it, so nothing may divide the
// file into frames before that.
struct Candidate {
    std::string path;
    DumpName name;
    int64_t mtime = 0;  // nanoseconds
    uint64_t bytes = 0;
};

// stat() follows links, so a link to a directory counts as one. A path that cannot be looked up is
// no directory here; it goes on as a file, and opening it reports the error.
bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Nanoseconds since the epoch, the unit of the scan's modifiedNs, so that both kinds of input sort
// alike: 5 s and 20 ns give 5000000020. A file that cannot be looked up gets 0 and sorts as the
// oldest.
int64_t ModificationTime(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return 0;
    }
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Refuses a file whose name says it holds no pictures: a packet stream or a
// text log read as pictures is only noise.
Tools::Status HoldsPictures(const std::string& path, const DumpName& name) {
    if (name.kind == DumpKind::kInputStream && name.port == "DECODER_INPUT") {
        return Tools::Status::Usage(TerminalText(path) +
                                    " is a decoder-input stream, not pictures");
    }
    if (name.kind == DumpKind::kSideData) {
        return Tools::Status::Usage(TerminalText(path) + " is a text log, not pictures");
    }
    return Tools::Status::Ok();
}

// The images of one port in `dir`, or bad usage naming the ports to choose from.
Tools::Status ImagesOf(const std::string& dir, const std::string& port, std::vector<Candidate>& out,
                       std::vector<CaptureNote>& said) {
    std::vector<Tools::ScannedFile> scanned;
    std::vector<Tools::ScannedLink> links;
    Tools::Status status = Tools::ScanDirectory(dir, scanned, &links);
    if (!status.ok()) {
        return status;
    }
    // Links are not added to `out`, but one with an image's name is reported, as the capture would
    // otherwise lack a picture without a word.
    for (const Tools::ScannedLink& link : links) {
        DumpName name;
        if (ParseDumpName(link.name, name) && name.kind == DumpKind::kImage) {
            said.push_back(
                {true, TerminalText(dir + "/" + link.name) + ": a symbolic link, not read"});
        }
    }
    // Every image port goes into this set, also those that `port` filters out. The set drops
    // duplicates and sorts the names, so the message that lists them does not depend on the order
    // of the scan.
    std::set<std::string> ports;
    for (const Tools::ScannedFile& file : scanned) {
        if (!file.isDump || file.dump.kind != DumpKind::kImage) {
            continue;
        }
        ports.insert(TerminalText(file.dump.port));
        if (port.empty() || file.dump.port == port) {
            out.push_back({dir + "/" + file.name, file.dump, file.modifiedNs});
        }
    }
    // Images of two ports mixed would make one capture out of two series of pictures. `out` is
    // already filled at this point, so the caller must drop it when the status is not ok.
    if (port.empty() && ports.size() > 1) {
        std::string names;
        for (const std::string& p : ports) {
            names += (names.empty() ? "" : ", ") + p;
        }
        return Tools::Status::Usage(TerminalText(dir) + ": images of several ports (" + names +
                                    "): choose one with --port");
    }
    if (out.empty()) {
        return Tools::Status::Failure(TerminalText(dir) + ": no images" +
                                      (port.empty() ? "" : " of port " + TerminalText(port)));
    }
    return Tools::Status::Ok();
}

}  // namespace

// Counts two signs of lost times. `stamps` must already be in written order, because the second
// count compares neighbours. Four images at 5.0 s, 5.0 s, 5.0 s and 6.5 s give three sharing a
// second; the numbers 4, 7, 5 give one place against the numbers, while 4, 7, 1 give none, as 1 is
// a regular restart.
ImageOrderDoubt DoubtOfOrder(const std::vector<ImageStamp>& stamps) {
    ImageOrderDoubt doubt;
    doubt.images = stamps.size();
    std::unordered_map<int64_t, uint64_t> seconds;
    for (const ImageStamp& stamp : stamps) {
        // A time with any fraction of a second proves that the clock's fraction was kept, so only
        // times on a full second are grouped. One image alone on a full second may be chance and
        // is not counted below.
        if (stamp.modifiedNs % 1000000000 == 0) {
            ++seconds[stamp.modifiedNs];
        }
    }
    for (const auto& [time, count] : seconds) {
        doubt.sharingSeconds += count > 1 ? count : 0;
    }
    for (size_t i = 1; i < stamps.size(); ++i) {
        if (stamps[i].number < stamps[i - 1].number && stamps[i].number != 1) {
            ++doubt.againstNumbers;
        }
    }
    return doubt;
}

// Empty when neither sign is there; with both, the two parts are joined by "; ".
std::string DoubtText(const ImageOrderDoubt& doubt) {
    std::string text;
    if (doubt.sharingSeconds != 0) {
        text = std::to_string(doubt.sharingSeconds) + " of the " + std::to_string(doubt.images) +
               " images share their time to the second";
    }
    if (doubt.againstNumbers != 0) {
        text += (text.empty() ? "" : "; ") + std::string("at ") +
                std::to_string(doubt.againstNumbers) +
                (doubt.againstNumbers == 1 ? " place" : " places") +
                " their times put an image before a lower number other than 1";
    }
    return text;
}

// Takes (module, number) in written order. For (0,1), (1,2), (0,1), (1,1) the third image falls
// back after module 1, which is then done, but module 0 is not, so it stays in capture 1. The
// fourth falls back again after module 0, and module 1 is done, so capture 2 begins: the result is
// 1, 1, 1, 2.
std::vector<uint32_t> ImageCaptures(const std::vector<WrittenImage>& images) {
    std::vector<uint32_t> captures(images.size());
    uint32_t capture = 0;
    std::set<int> seen;  // the modules of the current capture
    std::set<int> done;  // those of them that ran out
    for (size_t i = 0; i < images.size(); ++i) {
        const int module = images[i].module;
        bool next = i == 0;
        // An equal number counts as a restart too, since a counter that only rises cannot give the
        // same number twice. The module before the restart is marked done first, so that an image
        // of that same module after it opens a new capture.
        if (i > 0 && images[i].number <= images[i - 1].number) {
            done.insert(images[i - 1].module);
            next = seen.count(module) == 0 || done.count(module) != 0;
        }
        if (next) {
            ++capture;
            seen.clear();
            done.clear();
        }
        seen.insert(module);
        captures[i] = capture;
    }
    return captures;
}

// The text goes in as an argument, not as the format, so a percent sign in a path is printed as it
// stands.
void SayNote(FILE* out, const CaptureNote& note) {
    std::fprintf(out, "kalvor-dump: %s%s\n", note.warning ? "warning: " : "", note.text.c_str());
}

CaptureNote CutFrameNote(const std::string& path, uint64_t leftover, uint64_t frames,
                         const std::string& frameText) {
    return {true, TerminalText(path) + ": " + std::to_string(leftover) + " bytes after " +
                      std::to_string(frames) + " whole frames left out (a cut frame; " + frameText +
                      ")"};
}

// The notes are printed even when opening fails: what was found before the error, such as a link
// not read, may explain it. Without sayBuffer they stay in said_ for the caller.
Tools::Status Capture::Open(const std::vector<std::string>& inputs, const CaptureOptions& options) {
    Tools::Status status = OpenFiles(inputs, options);
    if (options.sayBuffer) {
        for (const CaptureNote& note : said_) {
            SayNote(stderr, note);
        }
    }
    return status;
}

// Works in passes over `files`: gather, sort, measure, then decide the buffer. All sizes must be
// known before the first decision, because that decision looks ahead at every later image of the
// same size. `inputs` must name at least one path, as files.front() is used throughout.
Tools::Status Capture::OpenFiles(const std::vector<std::string>& inputs,
                                 const CaptureOptions& options) {
    std::vector<Candidate> files;
    ImageOrderDoubt doubt;
    for (const std::string& input : inputs) {
        if (IsDirectory(input)) {
            if (inputs.size() != 1) {
                return Tools::Status::Usage(TerminalText(input) +
                                            ": a directory is a capture of its own; give it alone");
            }
            if (Tools::Status status = ImagesOf(input, options.port, files, said_); !status.ok()) {
                return status;
            }
            // scanned_ must be set before the first file is opened: FoundLink() reads it to refuse
            // links for images found by a scan.
            directory_ = input;
            scanned_ = true;
        } else {
            Candidate c;
            c.path = input;
            if (ParseDumpName(BaseName(input), c.name)) {
                if (Tools::Status status = HoldsPictures(input, c.name); !status.ok()) {
                    return status;
                }
            }
            c.mtime = ModificationTime(input);  // a directory's images have theirs from the scan
            files.push_back(c);
        }
    }
    if (directory_.empty()) {
        directory_ = DirectoryOf(files.front().path);
    }
    // A single file may be a whole video, but several are joined by the time and number of images,
    // which other dumps do not have to order them by.
    if (files.size() > 1) {
        for (Candidate& c : files) {
            if (c.name.kind != DumpKind::kImage) {
                return Tools::Status::Usage(
                    TerminalText(c.path) +
                    ": not an image; several files make a capture only as images");
            }
        }
        // Sorting comes before measuring and before sources_ is built, so inputs_, the buffer
        // decision and the frame numbers all follow this order. DoubtOfOrder() needs the sorted
        // order too, hence the stamps are collected again afterwards.
        SortAsWritten(files, [](const Candidate& c) {
            return ImageStamp{c.mtime, c.name.imageIndex};
        });
        std::vector<ImageStamp> stamps;
        for (const Candidate& c : files) {
            stamps.push_back({c.mtime, c.name.imageIndex});
        }
        doubt = DoubtOfOrder(stamps);
    }
    FrameReader probe;
    for (Candidate& c : files) {
        // Each file is opened, measured and closed again: one descriptor
        // at a time, however many images the capture holds.
        if (Tools::Status status = probe.Open(c.path, FoundLink()); !status.ok()) {
            return status;
        }
        // Kept from this pass and used for the frame count later; ReaderOf() checks on each
        // reopening that the file still holds that many frames.
        c.bytes = probe.FileBytes();
        // A YUV4MPEG2 file read as a raw dump gives a picture of its header
        // bytes and colours shifted frame by frame, with no error to warn.
        static constexpr char kY4mMagic[] = "YUV4MPEG2 ";
        // Ten bytes: the terminating zero of the array is not part of the file's header. A shorter
        // file is not read at all, and a failed read here just skips this test.
        uint8_t head[sizeof(kY4mMagic) - 1];
        if (c.bytes >= sizeof(head) && probe.ReadAt(0, head, sizeof(head)).ok() &&
            std::memcmp(head, kY4mMagic, sizeof(head)) == 0) {
            return Tools::Status::Usage(
                TerminalText(c.path) +
                ": a YUV4MPEG2 file, not a raw dump; these commands read dumps (compare reads "
                "a .y4m as a reference)");
        }
        // Recorded for every file, also for an image that is left out later as too small, so that
        // output cannot be written over that one either.
        inputs_.push_back(probe.Identity());
        probe.Close();
    }
    // A command that opens several captures can hand in its own logs to share them; otherwise the
    // capture keeps them in ownLogs_. log_ serves both the buffer decision and OrderByLog(), so
    // the two cannot rest on different logs.
    CrcLogs& logs = options.logs != nullptr ? *options.logs : ownLogs_;
    log_ = CrcLogRef(&logs, CrcLogOf(options.crcLog, DirectoryOf(files.front().path)));
    bool decided = false;
    for (size_t k = 0; k < files.size(); ++k) {
        const Candidate& c = files[k];
        const uint64_t bytes = c.bytes;
        const bool named = c.name.width != 0 || c.name.height != 0;  // a size, maybe no picture's
        if (!options.hasSize && !named) {
            return Tools::Status::Usage(TerminalText(c.path) +
                                        ": the name carries no picture size; give --size WxH");
        }
        // A format given on the command line wins. Without one, a name with a size is used to
        // guess the layout from the file's bytes, even when --size overrides the dimensions; a
        // file with neither is taken as NV12.
        const Layout layout = options.hasFormat ? options.layout
                              : named           ? GuessLayout(c.name, bytes)
                                                : Layout::kNv12;
        Picture420 picture;
        Tools::Status made =
            Picture420::Make(options.hasSize ? options.width : c.name.width,
                             options.hasSize ? options.height : c.name.height, layout, picture);
        if (!made.ok()) {
            return Tools::Status::Failure(TerminalText(c.path) + ": " + made.message());
        }
        // The images of a capture share one buffer: the decision made for
        // the first of a size (from all the images of that size) is taken
        // for the others, and said once.
        Picture420 stored;
        LayoutDecision decision;
        if (decided && bytes == question_.bytes && picture.width() == stored_.width() &&
            picture.height() == stored_.height()) {
            stored = stored_;
        } else {
            // The question starts at file k, as the ones before it have been dealt with, and
            // gathers all later files of the same byte count and named size, so that the decision
            // can be drawn from many images instead of one.
            LayoutQuestion question;
            for (size_t j = k; j < files.size(); ++j) {
                if (files[j].bytes == bytes && files[j].name.width == c.name.width &&
                    files[j].name.height == c.name.height) {
                    question.paths.push_back(files[j].path);
                }
            }
            question.bytes = bytes;
            question.wholeVideo = c.name.kind != DumpKind::kImage;
            question.picture = picture;
            // An image's name gives a size but not whether it has 8 or 10 bits, so its guessed
            // layout is marked as open unless a format was given.
            question.layoutKnown = options.hasFormat || !named || c.name.kind != DumpKind::kImage;
            question.link = FoundLink();
            if (Tools::Status resolved = ResolveLayout(question, options, log_, decision);
                !resolved.ok()) {
                return resolved;
            }
            if (decision.by == LayoutDecision::By::kDoubt && options.stopOnDoubt) {
                return DoubtAsUsage(question, decision);
            }
            if (!decision.note.empty()) {
                said_.push_back({decision.warning, decision.note});
            }
            stored = decision.chosen.buffer;
            // decision_ and question_ keep the first file's case, which Decision() and Question()
            // report; a later file of another size is resolved on its own and does not replace
            // them.
            if (!decided) {
                decision_ = decision;
                question_ = question;
                decided = true;
            }
        }
        // stored_ follows the current file until one has given a whole frame. An image too small
        // for a frame adds no source, so the next file sets the buffer anew; after the first
        // source every file must match it, since one stored_ is used to read them all.
        if (sources_.empty()) {
            stored_ = stored;
        } else if (stored.width() != stored_.width() || stored.height() != stored_.height() ||
                   stored.layout() != stored_.layout() || stored.stride() != stored_.stride() ||
                   stored.planeHeight() != stored_.planeHeight()) {
            return Tools::Status::Failure(TerminalText(c.path) +
                                          ": another picture size or layout than " +
                                          TerminalText(sources_.front().path));
        }
        // For a packed 1920x1080 NV12 frame of 3110400 bytes, a file of 6300000 bytes gives 2
        // whole frames and 79200 bytes over.
        const uint64_t frames = bytes / stored.bufferBytes();
        const uint64_t leftover = bytes % stored.bufferBytes();
        const std::string frameText = stored.SizeText() + " " + LayoutName(stored.layout()) +
                                      " frame of " + std::to_string(stored.bufferBytes()) +
                                      " bytes" +
                                      (stored.packed() ? "" : " (" + stored.BufferText() + ")");
        // A lone file without a whole frame is an error, while in a series one cut image is left
        // out with a warning and the others stay readable. Leaving it out shifts the index of the
        // images after it.
        if (frames == 0) {
            const std::string error = TerminalText(c.path) + ": " + std::to_string(bytes) +
                                      " bytes, less than one " + frameText;
            if (files.size() == 1) {
                return Tools::Status::Failure(error);
            }
            said_.push_back({true, error + ", left out"});
            continue;
        }
        if (leftover != 0 && !decision.leftoverSaid) {
            said_.push_back(CutFrameNote(c.path, leftover, frames, "a " + frameText));
        }
        // total_ before the addition is the index of this file's first frame: files of 3, 1 and 2
        // frames start at 0, 3 and 4. Each source has at least one frame, so these starts rise
        // strictly, which SourceOf() relies on.
        sources_.push_back({c.path, frames, total_});
        total_ += frames;
    }
    if (total_ == 0) {
        return Tools::Status::Failure("no whole frame in the capture");
    }
    // These must be set before OrderByLog() runs: it calls Crc(), which needs stored_, sources_
    // and crcArea_ to give CRCs comparable with the log's. For a single file the doubt is still
    // empty and no reordering takes place.
    picture_ = VisiblePicture(stored_);
    crcArea_ = options.crcArea;
    perImage_ = files.front().name.kind == DumpKind::kImage;
    return doubt.Any() ? OrderByLog(doubt) : Tools::Status::Ok();
}

// Without a usable log the order of the times stands, with a warning. With one, the first frame of
// every source is read for its CRC, so this costs a pass over the capture, and a read error ends
// the opening.
Tools::Status Capture::OrderByLog(const ImageOrderDoubt& doubt) {
    const std::string why = TerminalText(directory_) +
                            ": the images' times may not be the order "
                            "they were written (" +
                            DoubtText(doubt) + ")";
    const HeldCrcLog* log = log_.get();
    if (log == nullptr || !log->Usable()) {
        said_.push_back({true, why + ": they are read in the order of their times and numbers; "
                                     "a copy that keeps the times (cp -p, tar) keeps their "
                                     "order"});
        return Tools::Status::Ok();
    }
    // Each image placed by its own CRC pair, a pair that several log frames
    // share (a still picture) given to its images in turn; images whose
    // pair is not in the log keep their places.
    std::unordered_map<uint64_t, std::vector<uint64_t>> where;
    for (uint64_t n = 0; n < log->frames.size(); ++n) {
        where[CrcKey(log->frames[n].crc)].push_back(n);
    }
    // How many images have taken each CRC pair so far. When a pair stands at log frames 4 and 9,
    // its first image gets 4, its second 9 and any further one 9 again; the cap at the last entry
    // keeps the index in range.
    std::unordered_map<uint64_t, size_t> used;
    std::vector<size_t> placed;      // sources found in the log
    std::vector<uint64_t> position;  // their log frames
    for (size_t i = 0; i < sources_.size(); ++i) {
        FrameCrc crc;
        if (Tools::Status status = Crc(sources_[i].first, crc.luma, crc.chroma); !status.ok()) {
            return status;
        }
        auto found = where.find(CrcKey(crc));
        if (found == where.end()) {
            continue;
        }
        size_t& next = used[found->first];
        position.push_back(found->second[std::min(next, found->second.size() - 1)]);
        ++next;
        placed.push_back(i);
    }
    // The CRCs above left a file open, and open_ names it by its place in sources_. After the
    // reordering that place may belong to another file, whose frames would then be read from the
    // wrong one.
    Release();
    std::vector<size_t> byLog(placed.size());
    for (size_t k = 0; k < byLog.size(); ++k) {
        byLog[k] = k;
    }
    // Sorts indices into `placed` by log frame. The sort is stable, so images given the same log
    // frame stay in the order of their times.
    std::stable_sort(byLog.begin(), byLog.end(),
                     [&](size_t a, size_t b) { return position[a] < position[b]; });
    std::vector<Source> ordered = sources_;
    // The found images are dealt out again among the places they held themselves. With sources 0,
    // 2 and 3 found at log frames 7, 5 and 6, place 0 gets source 2, place 2 gets source 3 and
    // place 3 gets source 0, while source 1 does not move.
    for (size_t k = 0; k < placed.size(); ++k) {
        ordered[placed[k]] = sources_[placed[byLog[k]]];
    }
    // The starts moved along with their sources and are counted afresh, as SourceOf() searches
    // them in rising order. The sum of the frames, total_, does not change.
    uint64_t first = 0;
    for (Source& source : ordered) {
        source.first = first;
        first += source.frames;
    }
    sources_ = std::move(ordered);
    said_.push_back(
        {true,
         why + ": " + std::to_string(placed.size()) + " of the " + std::to_string(sources_.size()) +
             " are put in the CRC log's order, each by its CRC pair" +
             (placed.size() < sources_.size() ? "; the others, not in the log, keep their places"
                                              : "")});
    return Tools::Status::Ok();
}

// SIZE_MAX matches no source, so ReaderOf() cannot take the closed reader for an open one.
void Capture::Release() {
    reader_.Close();
    open_ = SIZE_MAX;
}

// Finds the first source that starts after `index` and steps back one. With starts 0, 3 and 4,
// index 3 finds the source at 4 and gives place 1. `index` must be below Frames(); a larger one
// would fall to the last source.
size_t Capture::SourceOf(uint64_t index) const {
    auto after =
        std::upper_bound(sources_.begin(), sources_.end(), index,
                         [](uint64_t value, const Source& source) { return value < source.first; });
    return static_cast<size_t>(after - sources_.begin()) - 1;
}

Tools::Status Capture::ReaderOf(uint64_t index, uint64_t& frameInFile) {
    const size_t at = SourceOf(index);
    const Source& source = sources_[at];
    if (open_ != at) {
        // Cleared before opening and set again after the checks, so that a failure midway does not
        // leave open_ naming a file that the reader does not hold.
        open_ = SIZE_MAX;
        if (Tools::Status status = reader_.Open(source.path, FoundLink()); !status.ok()) {
            return status;
        }
        reader_.SetPicture(stored_);
        // The file was measured when the capture was opened and may have been cut since; this
        // reports it before a frame past its end is asked for.
        if (reader_.Frames() < source.frames) {
            return Tools::Status::Failure(TerminalText(source.path) + ": shorter than it was");
        }
        open_ = at;
    }
    frameInFile = index - source.first;
    return Tools::Status::Ok();
}

// A buffer that already is the visible picture is read straight into `frame`. Otherwise the padded
// frame goes into buffer_, which is kept between calls to save allocating it, and the visible part
// is copied out at its packed size.
Tools::Status Capture::Read(uint64_t index, std::vector<uint8_t>& frame) {
    uint64_t inFile = 0;
    if (Tools::Status status = ReaderOf(index, inFile); !status.ok()) {
        return status;
    }
    if (ReadAsIs(stored_)) {
        return reader_.Read(inFile, frame);
    }
    if (Tools::Status status = reader_.Read(inFile, buffer_); !status.ok()) {
        return status;
    }
    frame.resize(static_cast<size_t>(picture_.frameBytes()));
    UnpadFrame(buffer_.data(), stored_, frame.data());
    return Tools::Status::Ok();
}

Tools::Status Capture::ReadPart(uint64_t index, uint64_t offset, uint8_t* out, uint64_t length) {
    if (!ReadAsIs(stored_)) {
        // The visible picture is not a run of the file's bytes: the frame
        // is taken out whole once, and its parts read from memory.
        if (!cached_ || cachedIndex_ != index) {
            // The cache is marked empty before it is overwritten, so that a failed read is not
            // served as the frame it held before. offset + length must stay within the packed
            // frame, picture().frameBytes(), as the copy does not check it.
            cached_ = false;
            if (Tools::Status status = Read(index, cache_); !status.ok()) {
                return status;
            }
            cached_ = true;
            cachedIndex_ = index;
        }
        std::copy(cache_.begin() + static_cast<ptrdiff_t>(offset),
                  cache_.begin() + static_cast<ptrdiff_t>(offset + length), out);
        return Tools::Status::Ok();
    }
    uint64_t inFile = 0;
    if (Tools::Status status = ReaderOf(index, inFile); !status.ok()) {
        return status;
    }
    // With frames of 3110400 bytes, byte 100 of the file's third frame (inFile 2) lies at 6220900.
    return reader_.ReadAt(inFile * stored_.bufferBytes() + offset, out, length);
}

// Works in pairs when frames are asked for in order: the call for frame 0 starts frame 1 on the
// worker and computes 0 here, the call for 1 takes the worker's result and starts nothing, and the
// call for 2 starts 3. Any other order is computed here, frame by frame. ReaderOf() comes first,
// since open_ must name this frame's file before the worker is compared with it.
Tools::Status Capture::Crc(uint64_t index, uint32_t& luma, uint32_t& chroma) {
    uint64_t inFile = 0;
    if (Tools::Status status = ReaderOf(index, inFile); !status.ok()) {
        return status;
    }
    if (worker_ != nullptr && workerSource_ != open_) {
        worker_.reset();  // it reads another file of the capture
    }
    // crcTaken_ tells "no frame yet" from "frame 0 taken", as lastCrc_ is 0 in both cases; without
    // it a first call for frame 1 would pass as in order and wake the worker for nothing.
    const bool inOrder = index == 0 || (crcTaken_ && index == lastCrc_ + 1);
    crcTaken_ = true;
    lastCrc_ = index;
    if (worker_ != nullptr && worker_->Holds(inFile)) {
        return worker_->Take(luma, chroma);
    }
    // Frames taken in order: the next one's CRC on the worker while this
    // thread takes this one's. A frame of less than a few reads is not
    // worth a thread's wake-up.
    constexpr uint64_t kWorthAThread = 256 * 1024;
    // The look-ahead stays within one file, so images of a single frame never start a worker. A
    // worker that cannot be set up is dropped, and the CRC below is computed on this thread as
    // usual.
    if (inOrder && inFile + 1 < sources_[open_].frames && stored_.bufferBytes() >= kWorthAThread) {
        if (worker_ == nullptr) {
            worker_ = std::make_unique<FrameCrcWorker>(reader_, stored_, crcArea_);
            workerSource_ = open_;
            if (!worker_->ok()) {
                worker_.reset();
            }
        }
        if (worker_ != nullptr) {
            worker_->Start(inFile + 1);
        }
    }
    return BufferCrc(reader_, stored_, inFile, crcArea_, luma, chroma);
}

// The base name is enough, as it is meant for reports; the index must be below Frames(), as for
// SourceOf().
std::string Capture::Describe(uint64_t index) const {
    return sources_.size() > 1 ? BaseName(sources_[SourceOf(index)].path) : std::string();
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
