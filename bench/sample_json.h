// The JSON document the JSON benchmarks parse and write: about 1 MiB of
// document exchange records (fields, zones, texts with umlauts, the euro
// sign, quotes and line breaks), made once per program.
#pragma once

#include <string>

#include "platform/bson/bson_value.h"

inline const std::string& sample_json() {
  static const std::string json = [] {
    TgoBsonArray docs;
    size_t size = 0;
    for (int d = 0; size < 1024 * 1024; ++d) {
      TgoBsonDocument doc;
      doc.Add(u"Id", u"0123456789abcdef0123456789abcdef").Add(u"Subject", u"Rechnung Nr. 4711 \u00fcber 1.234,56 \u20ac");
      TgoBsonArray fields;
      for (int f = 0; f < 20; ++f) {
        TgoBsonDocument field;
        field.Add(u"Name", u"Field" + std::u16string(1, char16_t(u'A' + f)));
        field.Add(u"Value", f % 3 == 0 ? TgoBsonValue(f * 1.25) : f % 3 == 1 ? TgoBsonValue(int64_t{f} << 33)
                                                                           : TgoBsonValue(u"text with \"quotes\"\n"));
        field.Add(u"Type", u"UCS4STR").Add(u"Confidence", 87);
        field.Add(u"Zone", TgoBsonArray{2, 10, 20, 300, 40});
        fields.Add(field);
      }
      doc.Add(u"Fields", fields).Add(u"Blobs", TgoBsonArray());
      doc.Add(u"Number", d);
      size += doc.ToJsonUtf8().size() + 2;
      docs.Add(doc);
    }
    return docs.ToJsonUtf8();
  }();
  return json;
}
