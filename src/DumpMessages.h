// The library's messages, after the common "VIDEO:[function]:[line] "
// prefix. Engineers and their scripts read them: the texts are an interface.
// Named here so that every logging statement fits on one line: a statement
// spread over several lines gets a different __LINE__ from GCC (its first
// line) and Clang (its last), and the line is part of every message.
#ifndef KALVOR_SRC_DUMP_MESSAGES_H
#define KALVOR_SRC_DUMP_MESSAGES_H

#define KALVOR_MSG_MODE_ERROR "dump mode error: %{public}d"
#define KALVOR_MSG_FOPEN_FAILED "fopen file: %{public}s failed"
#define KALVOR_MSG_FWRITE_SHORT "fwrite file: %{public}s [write: %{public}d, size; %{public}u]"
#define KALVOR_MSG_FCLOSE_FAILED "fclose file: %{public}s failed"
#define KALVOR_MSG_LOCK_DIR_UNTRUSTED \
    "lock directory: %{public}s cannot be trusted, appends are not locked between processes"
#define KALVOR_MSG_INVALID_PARAM "invalid dump param: %{public}s"
#define KALVOR_MSG_ONE_MODULE \
    "dump module[%{public}d], dumpFrameCount[%{public}d], saveType[%{public}d]"
#define KALVOR_MSG_TWO_MODULES \
    "dump in and out data, dumpFrameCount[%{public}d], saveType[%{public}d]"
#define KALVOR_MSG_COMPLETED "dump video data has completed"

#endif  // KALVOR_SRC_DUMP_MESSAGES_H
