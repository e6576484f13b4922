// TvxHTML: small HTML documents as 8-bit texts ready to be sent as an HTTP
// answer body: whole pages, the status page a service shows at its root
// path, and single elements. Values that stand in attributes (ids, classes,
// links, image and script paths, the language and character set, the
// contents of the meta lines) and the title are HTML-escaped; bodies,
// contents and element texts are HTML and go in as they are.
// Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/enumerations.h"
#include "platform/classes/string_list.h"

class TvxHTML {
 public:
  // The HTML version as text: "Unknown", "4.01", "5.0", "5.1".
  static std::u16string GetHTMLSpecificationStr(TvxHTMLSpec HTMLSpec);
  // Exactly "5.1", "5.0" or "4.01"; any other text gives vxHTML_Unknown.
  static TvxHTMLSpec GetHTMLSpecification(const std::u16string& HTMLSpec);

  // The page: head with meta lines, title, style sheets, favicon and
  // scripts, then Body (which may bring its own body tags), two blanks of
  // indent per level and CR LF after every line. Entries of the lists that
  // begin with "<" go in unchanged, other style sheets and scripts become
  // links with "?v=" Version unless Version is empty or "0.0.0.0". An empty
  // Charset is "UTF-8". Raises Exception "invalid html specification" for
  // an HTMLSpec outside the enumeration.
  static std::string RenderPage(const std::u16string& Title, const std::u16string& Author,
                                const std::u16string& Publisher, const std::u16string& Description,
                                const std::u16string& KeyWords, const std::u16string& Charset,
                                const std::u16string& Language, TvxHTMLSpec HTMLSpec, const TStrings& MetaTags,
                                const TStrings& StyleSheets, const TStrings& JavaScripts, const std::u16string& FavIcon,
                                const std::string& Body, const std::u16string& Version);
  // The same with at most one meta tag, style sheet and script (none when
  // empty).
  static std::string RenderPage(const std::u16string& Title, const std::u16string& Author,
                                const std::u16string& Publisher, const std::u16string& Description,
                                const std::u16string& KeyWords, const std::u16string& Charset,
                                const std::u16string& Language, TvxHTMLSpec HTMLSpec, const std::u16string& MetaTag,
                                const std::u16string& StyleSheet, const std::u16string& JavaScript,
                                const std::u16string& FavIcon, const std::string& Body, const std::u16string& Version);

  // The status page of a service: its name (the program's when ServerName
  // is empty), version, up-time and copyright, followed by Content.
  static std::string GetVelmoServiceStatusPage(uint32_t UpTime, const std::u16string& ServerName,
                                               const std::string& Content);

  // Elements, each ended by CR LF. Style "" adds nothing, ".name" a class,
  // "#name" an id; a Style that begins with a blank is taken as ready-made
  // attributes, any other gets a blank in front. DOMId gives the id
  // attribute, written first.
  static std::string tagDIV(const std::u16string& Style, const std::string& Content, const std::u16string& DOMId);
  static std::string tagA(const std::u16string& Style, const std::u16string& Text, const std::u16string& Link,
                          const std::u16string& DOMId);
  static std::string tagSPAN(const std::u16string& Style, const std::u16string& Text, const std::u16string& DOMId);
  static std::string tagP(const std::u16string& Style, const std::u16string& Text, const std::u16string& DOMId);
  static std::string tagIMG(const std::u16string& Style, const std::u16string& Image, const std::u16string& DOMId);
};
