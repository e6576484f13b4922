// Remote Dreva processing of the script document object (TvxDocument,
// tulm/vx_document.h): one file goes to the Dreva extraction service
// ("vxprocessdocument", asked for an instance with "vxgetprocessinstance"
// first unless the caller names one) and the service's answer becomes the
// document's fields and position table (tulm/dreva_answer.h). The handler
// of the script member TvxDocument.ExecuteDreva
// (scripting/document_script_library.h) calls it.
// Runs on the caller's thread and blocks it for both requests; the
// document belongs to that thread. The service token and the authorisation
// code travel only inside the enciphered parameter list; no message
// carries them.
#pragma once

#include <string>

class TvxDocument;

// Processes FileName in the Dreva project Project and merges the answer
// into Document. With an empty ServiceUrl the Dreva service of the service
// registry (cluster node 0, instance 0) is asked for the instance and its
// token is the code of the upload (AuthCode is then not used); otherwise
// the upload goes to ServiceUrl with AuthCode. True when the answer held a
// result: Form and Accuracy then hold what it said; false with Form empty
// and Accuracy 0 when it held none (nothing changed). Raises "http result
// exception (vxgetprocessinstance)" for an instance request not answered
// 200 (the HTTP client's error for one outside 200 to 299 or a transport
// failure), and "dreva processing exception (<text>)" for every failure of
// the upload and the answer (a file that cannot be opened, a status other
// than 200 and 201, an answer that is not XML, a value that does not
// convert); fields and rows set before such a failure stay, and Form and
// Accuracy are then left alone.
bool ExecuteDreva(TvxDocument& Document, const std::u16string& FileName, const std::u16string& Project,
                  std::u16string& Form, double& Accuracy, const std::u16string& ServiceUrl,
                  const std::u16string& AuthCode);
