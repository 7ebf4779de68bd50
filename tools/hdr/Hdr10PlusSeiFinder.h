// HDR10+ dynamic metadata in an Annex B packet: the SEI messages
// user_data_registered_itu_t_t35 with the HDR10+ identifiers (country 0xB5,
// provider 0x003C, provider-oriented code 0x0001, application 4).
#ifndef KALVOR_TOOLS_HDR_HDR10_PLUS_SEI_FINDER_H
#define KALVOR_TOOLS_HDR_HDR10_PLUS_SEI_FINDER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Vendor {
namespace Kalvor {
namespace Sim {

enum class NalSyntax { kH264, kH265 };

// The payload of each HDR10+ message in `packet`, country code first.
std::vector<std::vector<uint8_t>> FindHdr10Plus(const uint8_t* packet, size_t size,
                                                NalSyntax syntax);

}  // namespace Sim
}  // namespace Kalvor
}  // namespace Vendor

#endif  // KALVOR_TOOLS_HDR_HDR10_PLUS_SEI_FINDER_H
