// The fuzz targets' platform: the parameter and the dump directory held in
// memory, and every log call rendered the way the host renders it, so that a
// format whose arguments do not match shows under the sanitizers.
#ifndef KALVOR_FUZZ_FUZZ_PLATFORM_H
#define KALVOR_FUZZ_FUZZ_PLATFORM_H

#include <string>

namespace FuzzPlatform {

void SetParameter(const std::string& value);
void SetDumpDir(const std::string& dir);

}  // namespace FuzzPlatform

#endif  // KALVOR_FUZZ_FUZZ_PLATFORM_H
