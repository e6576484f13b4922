// TvxQueueTools::SaveDocumentXML, CreateDocumentListXML and
// CreateBlobListXML: document files with their archive, and the two lists.
#include <string>

#include "platform/text/text_convert.h"
#include "platform/xml/xml_document.h"
#include "queue/document_xml_texts.h"
#include "queue/exchange_common.h"
#include "queue/vx_queue_tools.h"

namespace {

using vx::xml_cleaned;
using vx::xml_date_text;
using vx::xml_number_text;

}  // namespace

bool TvxQueueTools::SaveDocumentXML(std::u16string& FileName, bool CreateZip, TDocumentQueueRecord& QueueItem,
                                    bool IncludeOptions) {
  std::string xml;
  if (!CreateDocumentXML(QueueItem, xml, IncludeOptions)) return false;
  try {
    vx::write_exchange_file(FileName, xml, CreateZip);
    Message.clear();
    return true;
  } catch (const std::exception& e) {
    Message = u"error creating document xml file (" + vx::utf8_to_utf16(e.what()) + u")";
    return false;
  }
}

bool TvxQueueTools::CreateDocumentListXML(TDocumentQueueRecords& QueueItems, std::string& XML) {
  try {
    vx::XmlDocument doc;
    doc.set_declaration(u"1.0", u"UTF-8");
    vx::XmlNode root = doc.node().append_element(u"vxDocuments");
    for (const TDocumentQueueRecord& item : QueueItems) {
      vx::XmlNode node = root.append_element(u"Document");
      node.set_attribute(u"Id", item.Id.text());
      node.set_attribute(u"Date", xml_date_text(item.CreationDate));
      node.set_attribute(u"Blobs", xml_number_text(item.BlobCount));
      node.append_element(u"Subject").set_text(xml_cleaned(item.Subject));
      node.append_element(u"Messages").set_text(xml_cleaned(item.Messages));
    }
    XML = doc.save_utf8();
    return true;
  } catch (const std::exception& e) {
    XML.clear();
    Message = u"error creating document list xml (" + vx::utf8_to_utf16(e.what()) + u")";
    return false;
  }
}

bool TvxQueueTools::CreateBlobListXML(TvxBlobs& Blobs, std::string& XML) {
  try {
    vx::XmlDocument doc;
    doc.set_declaration(u"1.0", u"UTF-8");
    vx::XmlNode root = doc.node().append_element(u"vxBlobs");
    for (const TvxBlob& blob : Blobs) {
      vx::XmlNode node = root.append_element(u"Blob");
      node.set_attribute(u"Id", vx::ansi_to_utf16(blob.BlobRefId));
      node.set_attribute(u"TackId", vx::ansi_to_utf16(blob.TackId));
      node.set_attribute(u"SortId", xml_number_text(blob.SortId));
      node.set_attribute(u"Extension", blob.Extension);
      node.set_attribute(u"DocType", blob.DocType);
      node.set_attribute(u"MimeType", blob.MimeType);
      node.set_attribute(u"Size", xml_number_text(blob.BlobSize));
      node.set_attribute(u"Date", xml_date_text(blob.BlobDate));
      node.set_attribute(u"State", vx::ansi_to_utf16(QueueStateToStr(blob.State)));
      node.set_text(blob.BlobName);
    }
    XML = doc.save_utf8();
    return true;
  } catch (const std::exception& e) {
    XML.clear();
    Message = u"error creating blob list xml (" + vx::utf8_to_utf16(e.what()) + u")";
    return false;
  }
}
