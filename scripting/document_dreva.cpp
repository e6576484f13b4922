/*
 * Sends one file to the Dreva service and merges its answer into a script document. ExecuteDreva
 * first settles the upload address and code, either from the caller or from the configuration
 * store followed by an instance request, and then hands both to process_with_dreva. That helper
 * uploads, checks the status and lets ReadDrevaAnswer fill the document.
 */
#include "scripting/document_dreva.h"

#include <string>

#include "config/vx_config_manager.h"
#include "config/vx_indy.h"
#include "config/vx_net.h"
#include "dreva/vx_dreva_tools.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "runtime/config_tools.h"
#include "scripting/dreva_upload_stream.h"
#include "tulm/dreva_answer.h"
#include "tulm/vx_document.h"

namespace {

// Uploads the file to the instance and reads the answer into the document.
bool process_with_dreva(TvxDocument& document, const std::u16string& file_name, const std::u16string& project,
                        const std::u16string& instance_url, const std::u16string& code, std::u16string& form,
                        double& accuracy) {
  // The try spans upload and reading, so a bad status also arrives wrapped: "dreva processing
  // exception (http result exception (vxprocessdocument))". The instance request in ExecuteDreva
  // lies outside it and keeps its plain message.
  try {
    TvxDrevaTools tools;
    std::string answer;
    {
      int32_t status = 0;
      answer = vx::put_dreva_document(
          file_name, instance_url,
          {u"project=" + project, u"debugmessages=false", u"designtime=false", u"authcode=" + code}, status);
      if (status != 200 && status != 201) throw Exception("http result exception (vxprocessdocument)");
    }
    TvxDrevaAnswer read;
    const TvxDrevaAnswerResult result = ReadDrevaAnswer(
        answer, document.Document, read, [&tools](const std::u16string& zone) { return tools.ParseDrevaZoneStr(zone); },
        TvxDrevaAnswerRules::DocumentObject());
    if (result != TvxDrevaAnswerResult::ResultRead) {
      form.clear();
      accuracy = 0;
      return false;
    }
    // Set only once the whole answer has been read, so an exception on the way leaves the caller's
    // values as they were.
    form = read.Form;
    accuracy = read.Accuracy;
    return true;
  } catch (const Exception& e) {
    throw Exception(u"dreva processing exception (" + e.Message() + u")");
  }
}

}  // namespace

bool ExecuteDreva(TvxDocument& Document, const std::u16string& FileName, const std::u16string& Project,
                  std::u16string& Form, double& Accuracy, const std::u16string& ServiceUrl,
                  const std::u16string& AuthCode) {
  std::u16string instance_url = ServiceUrl;
  std::u16string code = AuthCode;
  if (instance_url.empty()) {
    std::u16string service_url, token;
    {
      // The inner block ends the store object before the network request starts.
      TvxConfigManager store(false, u"", u"vx_configuration");
      service_url = store.GetServiceUrl(vxESVC_DREVA, 0, 0);
      token = store.GetServiceToken(vxESVC_DREVA, 0, 0);
    }
    const std::string url = TvxNet::BuildUrl(service_url, u"vxgetprocessinstance",
                                             {u"project=" + Project, u"authcode=" + token}, vxENC_Mega);
    int32_t status = 0;
    std::string answer = TvxIndy::HTTPGet(vx::ansi_to_utf16(url), status);
    if (status != 200) throw Exception("http result exception (vxgetprocessinstance)");
    // The registry's address is the fallback: it stays when the answer cannot be parsed, and it is
    // the default when the answer has no InstanceUrl.
    instance_url = service_url;
    TvxConfigTools config;
    std::u16string root;
    if (config.ParseConfigString(answer, root, false))
      instance_url = config.GetConfigParam(u"InstanceUrl", Variant(service_url)).to_string();
    code = token;
  }
  return process_with_dreva(Document, FileName, Project, instance_url, code, Form, Accuracy);
}
