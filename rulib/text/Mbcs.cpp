#include "rulib/text/Mbcs.h"

#include <windows.h>

namespace rulib::mbcs {

namespace {
struct LeadTable {
  unsigned char lead[256];
  LeadTable() noexcept {
    for (int c = 0; c < 256; ++c) lead[c] = IsDBCSLeadByte(static_cast<BYTE>(c)) ? 1 : 0;
  }
};
}  // namespace

const unsigned char* leadBytes() noexcept {
  static const LeadTable table;
  return table.lead;
}

std::size_t previousChar(const char* text, std::size_t i) noexcept {
  if (i < 2) return 0;
  std::size_t run = 0;
  for (std::size_t k = i - 1; k > 0 && isLead(static_cast<unsigned char>(text[k - 1])); --k) ++run;
  return (run % 2 == 1) ? i - 2 : i - 1;
}

}  // namespace rulib::mbcs
