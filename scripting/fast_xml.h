// TvxFastXML: the config-string document that scripts create, fill, load,
// save and turn into XML text (scripting/bind_fast_xml.h publishes it): the
// parameter list of TvxConfigTools with one setting of its own, the
// enhanced writer form. One object per script; no lock.
#pragma once

#include "runtime/config_tools.h"

class TvxFastXML : public TvxConfigTools {
 public:
  // The XML text and SaveToFile are written in the enhanced form (a "Type"
  // attribute on every node, typed value texts).
  bool Enhanced = false;
};
