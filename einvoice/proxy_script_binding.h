// The script binding of the e-invoice proxy: DefineEInvoiceProxyClass
// defines TvxEINVOICEDocumentProxy in a script engine, with the model
// classes that its Document property reaches (unpublished: scripts cannot
// name them). The bindings are built once per process and read-only
// afterwards, so engines on any threads define from them at once; a class
// an engine knows already stays as it is.
#pragma once

namespace vx::script {
class Engine;
}

void DefineEInvoiceProxyClass(vx::script::Engine& engine);
