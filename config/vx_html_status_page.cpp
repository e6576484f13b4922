/*
 * Composes the status page from the running program's texts and the caller's name, up-time and
 * content. A headline block and an information block are built with the tag methods, joined, and
 * passed as body to the page renderer.
 */
#include <string_view>

#include "config/vx_html.h"
#include "foundation/vx_date_time.h"
#include "runtime/vx_velmo.h"
#include "platform/text/text_convert.h"

namespace {

// The maker named as author and publisher of the status page.
constexpr std::u16string_view kMakerName = u"velmo";

// What the status page tells about the running program.
struct ProgramTexts {
  std::u16string name;
  std::u16string version;
  std::u16string copyright;
};

// The running program's name, version text and copyright line.
ProgramTexts program_texts() {
  // The order of the values must match the order of the ProgramTexts members.
  return {TvxVelmo::GetProgramName(), TvxVelmo::GetProgramVersionString(), TvxVelmo::GetProductCopyright()};
}

}  // namespace

std::string TvxHTML::GetVelmoServiceStatusPage(uint32_t UpTime, const std::u16string& ServerName,
                                               const std::string& Content) {
  const ProgramTexts program = program_texts();
  const std::u16string name = ServerName.empty() ? program.name : ServerName;

  std::u16string bold_name = name;
  // Works on a copy, because the title and the information line need the plain name. Only the
  // first upper-case match is wrapped; 5 is the length of "VELMO".
  if (size_t at = bold_name.find(u"VELMO"); at != std::u16string::npos) bold_name.replace(at, 5, u"<b>VELMO</b>");
  const std::string headline = tagDIV(u"#splashbox", tagDIV(u"#splashcontent", vx::utf16_to_utf8(bold_name), u""), u"");

  const std::u16string information = name + u" version " + program.version + u" is up and running for " +
                                     vx::ansi_to_utf16(TvxDateTime::SecToLangTime(UpTime)) + u"<br>" +
                                     program.copyright;
  // The span ends with CR LF, so Content starts on a line of its own inside the block.
  const std::string info_block = tagDIV(u"#infobox", tagSPAN(u".splashinfotext", information, u"") + Content, u"");

  // The empty Version at the end keeps the style sheet path without a "?v=" suffix.
  return RenderPage(name + u" Service Status", std::u16string(kMakerName), std::u16string(kMakerName),
                    u"Service Status", u"", u"UTF-8", u"EN", vxHTML_5_0, u"", u"/pub/vxmosrelsrv.css", u"", u"",
                    headline + info_block, u"");
}
