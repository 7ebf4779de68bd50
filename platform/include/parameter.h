// init's system parameter calls (libbegetutil), as the device's reference
// codec common library and the device test call them.
//
// Contract of every implementation:
// - GetParameter copies the current value of `key`, or `def` while it is
//   unset, with its terminator into `value` (`len` bytes) and returns its
//   length; a negative result is an error (no such buffer, a value that does
//   not fit), and `value` is then not to be read.
// - SetParameter sets `key` to `value` and returns 0, or a negative value
//   when it is refused (no right to set it, an invalid name or value).
// - Both may be called from any thread.
#ifndef KALVOR_PLATFORM_PARAMETER_H
#define KALVOR_PLATFORM_PARAMETER_H

#ifdef __cplusplus
extern "C" {
#endif

int GetParameter(const char* key, const char* def, char* value, unsigned int len);
int SetParameter(const char* key, const char* value);

#ifdef __cplusplus
}
#endif

#endif  // KALVOR_PLATFORM_PARAMETER_H
