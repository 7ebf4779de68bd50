// DataDump: the codec data-dump service of libkalvordfx.
//
// Codec components call one process-wide service at their dump points
// (decoder input, decoder output, encoder input) with a frame buffer and a
// record describing it, and with side data (HDR dynamic metadata, encoder ROI
// text, CRCs of decoded images). Whether a frame is written is decided at run
// time by the system parameter "vendor.video.mntn":
//
//   setsave,<module>,<frames>,<saveType>            one module
//   setsave,<moduleA>,<moduleB>,<frames>,<saveType> two modules
//
// saveType 1 appends the frames to one growing file per stream; any other
// value writes one file per decoded or to-be-encoded image. Every change of
// the parameter's text first switches all dumping off, then arms the modules
// the new text names. Files go to the platform's dump directory.
//
// Usage, at a decoder's output:
//
//   Vendor::Kalvor::SaveFrameDataParameter p{};
//   p.moduleId = static_cast<Vendor::Kalvor::MntnDataModuleIdType>(1);
//   p.size = frameBytes;  p.width = 1920;  p.height = 1080;
//   p.channel = channelId;  p.bitDepth = 8;
//   Vendor::Kalvor::DataDump::GetInstance().SaveFrameData(frame, "DECODER_OUTPUT", p);
//
// Every entry returns nothing and never reports a failure to its caller: a
// failure is logged through HiLog and the call returns. All entries may be
// called from any thread.
//
// What the library promises about writing:
//
// - A frame call decides under one internal lock whether and where its
//   frame goes (the module counts, the image numbers) and writes after
//   letting that lock go: a slow or busy file costs only the threads that
//   write that file, never another channel or another file.
// - Images of all channels are written at the same time. Each image file
//   carries its call's time as its modification time, so the images of a
//   capture sort by time in the order of their numbers, across a restart
//   of the numbering too.
// - SaveCrcImgData holds a lock of its own across its write, so the CRC
//   log's records stay in the order of their numbers. The first record of
//   the process starts the log anew; while that start fails, the next
//   record tries it again, so one run's records never follow another's.
// - Only regular files with one link that belong to the process's user are
//   written, and never through a link planted at a dump name, even one made
//   and removed in a loop. A file started anew (an image, the CRC log's
//   first record) is written under a name nobody can guess and then
//   replaces the dump name; an append is checked against the name after the
//   file is opened. In a directory only the user can change nobody else can
//   plant a link there, and the open file's own test is the check. So it is
//   in one that others may change, where the kernel protects hard links
//   (fs.protected_hardlinks), the file is on a local file system, nobody
//   else may write it and nothing but a write changed it since: nobody else
//   can have linked it. Otherwise the check needs /proc, and without it the
//   append is refused.
// - Writers of this user, in this process and in others, never cut each
//   other's frames or lines. Every append, frame or record (a CRC record,
//   an HDR line, ROI text), holds a write lock for the write alone; threads
//   of one process take turns on a file first. A write that comes out short
//   (a full disk) is cut back under the lock, but only while its bytes are
//   still the file's last: another writer's bytes appended after them stay.
//   Where nobody but the user can open the dump file (no group or other
//   read or write bit; under an ACL the mask, so no named entry either), as
//   under the umask 077 of the device's services, the lock is a byte of the
//   file itself on the writer's own descriptor, let go by the append's
//   close; nobody else can open the file, so nobody else can lock it. Such
//   a descriptor is closed in a child forked in the middle of the append;
//   a process started by posix_spawn or vfork execs at once and drops it
//   there (O_CLOEXEC), so it may hold the lock for that moment only. A
//   chmod of the file in the middle of a write leaves that moment without
//   exclusion between a writer that looked before it and one after.
//   A file that others may open takes its lock in a directory that only
//   the user may write ("kalvordfx-<uid>" in $TMPDIR or /tmp, made 0700),
//   never on the dump file, so no other user can hold it. That directory
//   also holds the board on which waiters see who holds a file's lock.
//   When no such directory can be had (one that is not the user's own is
//   logged once), a private file is still locked on its own byte, its
//   waits going by time alone, and appends to other files go ahead without
//   a lock between processes; the threads of one process still take turns.
// - A lock held by another writer of ours is waited for while that writer
//   gets on with its write, within a bound that follows its length; a
//   writer that is stopped or stuck costs a few milliseconds, after which
//   the file is not waited on again for a second: its frames are given up
//   meanwhile, one write failure logged for the second, and they count as
//   written, as a failed write does.
// - A write that meets the file-size limit (ulimit -f) is logged as a short
//   write: SIGXFSZ is held back for it, and a handler of the caller's is
//   never replaced.
// - A thread cancelled during a call is cancelled once the write is done;
//   one unwound by an exception leaves no lock, turn or descriptor behind.

#ifndef KALVOR_INTERFACES_DATA_DUMP_H
#define KALVOR_INTERFACES_DATA_DUMP_H

#include <time.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The library's entry points are exported, everything else is hidden. The
// macro is the header's own: an includer's KALVOR_EXPORT, if any, is set
// aside here and given back at the end, and none is left defined.
#pragma push_macro("KALVOR_EXPORT")
#undef KALVOR_EXPORT
#define KALVOR_EXPORT __attribute__((visibility("default")))

namespace Vendor {
namespace Kalvor {

// A dump module number. The values 0 to 11 are modules; the library gives
// them no names: a module number is what codec code puts into `moduleId` and
// what an engineer writes into the dump switch. Compared as a signed integer.
enum MntnDataModuleIdType : int32_t {
    EN_ID_MNTN_DATA_MODULE_ID_MAX = 12,  // the first value that is not a module
};

// How a module's frames are stored (`MntnDataSaveModule::saveType`). Only
// exactly SAVE_AS_WHOLE_VIDEO_FILE selects the growing file; every other
// value, SAVE_AS_INDIVIDUAL_IMAGE among them, selects individual images.
enum MntnDataSaveType : int32_t {
    SAVE_AS_INDIVIDUAL_IMAGE = 0,
    SAVE_AS_WHOLE_VIDEO_FILE = 1,
};

// The dump setting of one module, as the dump switch made it.
struct MntnDataSaveModule {
    int32_t dumpFrameCount = 0;  // frames still to dump; dumping while >= 1
    int32_t saveType = 0;        // see MntnDataSaveType
};

// Describes one frame buffer handed to SaveFrameData. The caller fills it; the
// library only reads it during the call.
//
// What a frame dump holds: the `size` bytes at `buffer`, unchanged. The
// library neither reads nor checks the picture in it; `width` and `height`
// go into the file name only, and are read back by the dump tools as the
// visible picture. The tools (kalvor-dump) read these buffers of a 4:2:0
// picture, linear (no tiling or compression):
//
//   NV12  8-bit luma plane, then one plane of interleaved chroma, U then V
//   NV21  the same with V first
//   I420  8-bit luma plane, then the U plane, then the V plane
//   P010  as NV12 with 16-bit little-endian samples, the 10 bits in the
//         high bits of each word (the low 6 bits zero)
//
// The luma plane's rows may be longer than the visible width (the stride:
// bytes from one row to the next) and the plane may have more rows than the
// visible height (the plane height, also called scanlines or slice height),
// as hardware codecs allocate them. The chroma plane starts right after the
// luma plane's allocated rows (stride x plane height bytes), its rows a
// stride apart (I420: half the stride) and half the plane height of them,
// rounded up. A packed buffer is the case of stride = width x bytes per
// sample and plane height = height: 1920x1080 NV12 packed is 3,110,400
// bytes; in a buffer of stride 2048 and plane height 1088 it is 3,342,336.
// Give `size` as the whole buffer, padding included: the tools find the
// common paddings from it, or take them on their command line.
struct SaveFrameDataParameter {
    MntnDataModuleIdType moduleId = static_cast<MntnDataModuleIdType>(0);  // below 12
    uint64_t size = 0;      // bytes in the buffer, padding included; 1 to 4 GiB - 1
    uint32_t width = 0;     // visible picture width, used in file names only
    uint32_t height = 0;    // visible picture height, used in file names only
    int32_t channel = 0;    // codec channel, used in file names only
    uint32_t bitDepth = 0;  // bits per sample, used in file names only
};

// CRC values of one decoded image and, when `hasLeadingFrame` is nonzero, of
// a leading image decoded just before it, which takes its own frame number.
//
// The pair the dump tools check a decoded-output dump against (kalvor-dump
// check): CRC-32 as zlib's crc32() computes it (the reflected polynomial
// 0xEDB88320, initial value 0xFFFFFFFF, final XOR 0xFFFFFFFF; "123456789"
// gives 0xCBF43926), over the visible picture only, rows in order, each row
// its visible bytes and no padding:
//
//   lumaCrc    the luma plane's `height` rows of width x B bytes
//   chromaCrc  the chroma plane's ceil(height / 2) rows of
//              2 x ceil(width / 2) x B bytes, interleaved as stored
//              (NV12: U V U V ..., NV21: V U ...); for I420 the U plane's
//              rows, then the V plane's, ceil(width / 2) bytes each
//
// B is 1 for 8-bit pictures and 2 for P010, whose samples count as the two
// bytes of each little-endian word as stored (low byte first, the 10 bits
// in the high bits). One CRC runs over all rows of a plane, continued from
// row to row: the CRC of the concatenated visible rows. A codec whose CRCs
// cover the whole allocated planes (stride x plane height bytes of luma,
// the chroma plane's allocated rows likewise) is checked with
// `kalvor-dump check --crc-area buffer`.
struct ImageCrc {
    uint8_t hasLeadingFrame = 0;  // any nonzero byte counts as set
    uint32_t leadingLumaCrc = 0;
    uint32_t leadingChromaCrc = 0;
    uint32_t lumaCrc = 0;
    uint32_t chromaCrc = 0;
};

class DataDump {
public:
    // The one instance of the process, created on the first call (safely
    // against concurrent first calls) and never destroyed, so that codec
    // threads that still dump while the process exits find it alive. Creating
    // it reads no parameter, opens no file and logs nothing.
    KALVOR_EXPORT static DataDump& GetInstance();

    // A frame at a dump point. `portName` names the point: "DECODER_INPUT",
    // "DECODER_OUTPUT" and "ENCODER_INPUT" have a meaning (compared whole and
    // case-sensitively); any other name only goes into file names and must not
    // contain "/". Refused with a log line: a null buffer, a size of 0 or above
    // 4 GiB - 1, a module of 12 or more. Otherwise reads the dump switch and,
    // while the frame's module is armed, writes the buffer unchanged to the
    // dump directory and counts the module down; a frame of an armed module
    // whose port name holds "/" is refused with a log line instead, and does
    // not count.
    // When nothing is dumped the call makes no system call of its own and
    // allocates only what reading the switch allocates: the platform returns
    // the value as a std::string, which takes memory for a value longer than
    // the string's inline buffer, whose size the C++ library decides.
    KALVOR_EXPORT void SaveFrameData(const void* buffer, const std::string& portName,
                                     const SaveFrameDataParameter& parameter);

    // Appends one line to "video_hdr_dyn_data.txt": each byte in decimal
    // followed by one space, then a newline. `data` may be null only when
    // `size` is 0. Does not consult the dump switch.
    KALVOR_EXPORT void SaveHdrDynData(const uint8_t* data, uint32_t size);

    // Appends `roi` exactly, nothing added, to "video_roi_data.txt". Does not
    // consult the dump switch.
    KALVOR_EXPORT void SaveVencRoiData(const std::string& roi);

    // Writes the CRC lines of one decoded image to "video_decode_image.crc",
    // numbered by a frame counter of the instance: the first record of the
    // process starts the file anew, later ones append. `crc` must not be null.
    // Does not consult the dump switch.
    KALVOR_EXPORT void SaveCrcImgData(const ImageCrc* crc);

    DataDump(const DataDump&) = delete;
    DataDump& operator=(const DataDump&) = delete;
    DataDump(DataDump&&) = delete;
    DataDump& operator=(DataDump&&) = delete;

private:
    DataDump();
    ~DataDump();

    void GetDumpParameter();
    void ParseDumpParameter(const std::string& value, std::vector<int32_t>& list);
    // Both are called with `lock` held on stateMutex and let it go before
    // the frame is written.
    void SaveAsIndividualImage(const SaveFrameDataParameter& parameter, const std::string& portName,
                               const void* buffer, std::unique_lock<std::mutex>& lock);
    void SaveAsWholeVideoFile(const SaveFrameDataParameter& parameter, const std::string& portName,
                              const void* buffer, std::unique_lock<std::mutex>& lock);
    // An image's modification time: its call's, strictly after the last
    // image's. Called with stateMutex held.
    timespec NextImageTime();

    // The library's own tests reach the state through this class.
    friend class DataDumpTestPeer;

    // Codec components call their input and output dump points on different
    // threads; this lock serialises every frame call's reading and changing
    // of the state below, but never its file write.
    std::mutex stateMutex;
    // Serialises SaveCrcImgData, its write included, so that the CRC log's
    // records land in the order of their numbers; guards crcFrameIndex.
    std::mutex crcMutex;
    // The modification time of the image numbered last, under stateMutex.
    int64_t lastImageTimeNs = 0;
    // Whether this instance's CRC log has been started anew; under crcMutex.
    bool crcLogStarted = false;
    std::string propertyKey;
    std::string lastParameter;
    std::map<MntnDataModuleIdType, MntnDataSaveModule> moduleTable;
    uint32_t imageIndex;
    uint32_t crcFrameIndex;
};

}  // namespace Kalvor
}  // namespace Vendor

#undef KALVOR_EXPORT
#pragma pop_macro("KALVOR_EXPORT")

#endif  // KALVOR_INTERFACES_DATA_DUMP_H
