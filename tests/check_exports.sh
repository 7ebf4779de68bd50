#!/bin/sh
# The library exports the public members of DataDump and nothing else of its
# own: no private member, no file writer, no formatting functions. Members
# are compared by name, so the check holds whatever the C++ library calls
# std::string; each must be there exactly once.
set -eu
lib=$1
# Demangled names with their parameter lists cut off.
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | c++filt | sed 's/(.*//' | sort)
expected=$(sort <<'LIST'
Vendor::Kalvor::DataDump::GetInstance
Vendor::Kalvor::DataDump::SaveCrcImgData
Vendor::Kalvor::DataDump::SaveFrameData
Vendor::Kalvor::DataDump::SaveHdrDynData
Vendor::Kalvor::DataDump::SaveVencRoiData
LIST
)
if [ "$actual" != "$expected" ]; then
    echo "exports of $lib differ from the five public members of DataDump"
    echo "exported:"
    nm -D --defined-only "$lib" | awk '{print "  " $3}' | c++filt
    echo "missing:"
    printf '%s\n' "$expected" | grep -vxF "$actual" | sed 's/^/  /' || true
    exit 1
fi
needed=$(readelf -d "$lib" | grep NEEDED)
for lib in libhilog.so libkalvorcommon.so; do
    case "$needed" in
        *"[$lib"*) ;;
        *) echo "$lib is not a NEEDED entry"; exit 1 ;;
    esac
done
echo "exports and NEEDED entries as expected"
