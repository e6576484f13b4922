// TXMLDocumentHelper: element paths of the e-invoice readers and writers.
// A path is "step/step/..." of qualified or bare element names below a
// start element (one leading and one trailing "/" are ignored by the
// lookups); GetFirstNode matches local names, the other lookups whole
// names, both without regard to case and surrounding blanks. Also the
// scheme-adapter name helpers. Class methods only; stateless, safe on any
// thread (a document belongs to one thread at a time).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "einvoice/xml_scheme_adapter.h"
#include "platform/xml/xml_element.h"

class TXMLDocumentHelper {
 public:
  // The part after the last ":" (the whole name without one).
  static std::u16string GetLocalName(const std::u16string& Name);
  // The first element along Path below StartNode, matching each step by its
  // local name; a matching child whose subtree lacks the rest is passed
  // over. No element gives a null element.
  static vx::XmlElement GetFirstNode(std::u16string_view Path, vx::XmlElement StartNode);
  // The deepest element of Path that exists below StartNode, matching whole
  // names and taking the first candidate (the last one on the inner steps
  // with UseAlwaysLastNode); FoundNodePath gets the steps that exist.
  static vx::XmlElement GetLastParentNodeWhichExists(const std::u16string& Path, vx::XmlElement StartNode,
                                                     std::u16string& FoundNodePath, bool UseAlwaysLastNode);
  // Creates what is missing of Path (intermediate steps only with
  // ParrentIfNotExists) and returns the element of the last step; a fully
  // existing path gives that element (OnlyIfNotExists) or a new sibling of
  // the same name. Null when not even the first step exists. An unprefixed
  // new name takes its parent's prefix.
  static vx::XmlElement AddNode(const std::u16string& Path, vx::XmlElement StartNode, bool ParrentIfNotExists,
                                bool OnlyIfNotExists);
  // Creates what is missing of Path and, for NewWhenExistsDeepFromLeaf = k,
  // the last k steps anew; names are taken as given.
  static vx::XmlElement AddNodes(const std::u16string& Path, vx::XmlElement StartNode,
                                 int32_t NewWhenExistsDeepFromLeaf, bool UseAlwaysLastNode);
  // Records in each adapter entry the prefix that StartNode's scope
  // declares for its namespace; true when one entry was updated.
  static bool SchemeNameChanged(vx::XmlElement StartNode, TSchemeAdapter& NameAdapter);
  // searchNode with the canonical prefix in place of the document's, when
  // the adapter (of at least two entries) knows that prefix.
  static std::u16string GetTypicalNodeName(const std::u16string& searchNode, const TSchemeAdapter& NameAdapter);
};
