// TvxEInvoiceNameSpaceConverter: learns which prefixes a loaded e-invoice
// declares for the namespaces the program knows (ReadNamespace) and turns a
// name written with the canonical prefix ("ram:ID") into the document's own
// ("ns3:ID") for the exact child lookup of GetChildNotes. One object per
// marshaller, used by one thread at a time.
#pragma once

#include <map>
#include <string>

#include "platform/classes/object.h"
#include "platform/xml/xml_element.h"

class TvxEInvoiceNameSpaceConverter : public TObject {
 public:
  // Inactive; aPathToXML is the file ReadNamespace() reads.
  explicit TvxEInvoiceNameSpaceConverter(const std::u16string& aPathToXML);

  // ANodeName with the document's prefix in place of the canonical one
  // while active and the prefix is known; unchanged otherwise. A prefix
  // whose namespace the document declares as its default namespace is
  // dropped.
  std::u16string Convert(const std::u16string& ANodeName) const;
  // The local names of ANodeName and ANode are equal (case and blanks
  // ignored).
  bool Equals(const std::u16string& ANodeName, vx::XmlElement ANode) const;
  // The child of ANode named Convert(ANodeName) (exact qualified name, or
  // local name); appended empty when there is none, so reading changes the
  // tree.
  vx::XmlElement GetChildNotes(const std::u16string& ANodeName, vx::XmlElement ANode) const;
  // Learns the prefixes declared on AStartNode itself; the new activity.
  bool ReadNamespace(vx::XmlElement AStartNode);
  // As above for the document element of the file given to the
  // constructor, when it exists; raises EXmlError when it does not load.
  bool ReadNamespace();

  bool Active() const { return FActive; }

 private:
  bool FActive = false;
  std::u16string FXMLPath;
  std::map<std::u16string, std::u16string> FConvertTable;  // canonical prefix -> document prefix
};

namespace vx {

// The namespace of the generated proxy types of the SAP connection, our own
// fixed URN, known to the converter as "qdt".
inline constexpr char16_t kSapProxyNamespace[] = u"urn:vxkesp:einvoice:sap-proxy:qualifieddatatype";

}  // namespace vx
