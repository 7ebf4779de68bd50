#!/bin/sh
# The library exports the public members of DataDump and nothing else of its
# own: no private member, no file writer, no formatting functions.
set -eu
lib=$1
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | c++filt | sort)
expected=$(sort <<'LIST'
Vendor::Kalvor::DataDump::GetInstance()
Vendor::Kalvor::DataDump::SaveCrcImgData(Vendor::Kalvor::ImageCrc const*)
Vendor::Kalvor::DataDump::SaveFrameData(void const*, std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&, Vendor::Kalvor::SaveFrameDataParameter const&)
Vendor::Kalvor::DataDump::SaveHdrDynData(unsigned char const*, unsigned int)
Vendor::Kalvor::DataDump::SaveVencRoiData(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)
LIST
)
if [ "$actual" != "$expected" ]; then
    echo "unexpected exports of $lib:"
    printf '%s\n' "$actual" | grep -vxF "$expected" || true
    echo "missing:"
    printf '%s\n' "$expected" | grep -vxF "$actual" || true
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
