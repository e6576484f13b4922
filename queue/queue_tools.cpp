// TvxQueueTools: construction and destruction.
#include "config/vx_class_factory.h"
#include "foundation/vx_files.h"
#include "queue/vx_queue_tools.h"
#include "runtime/vx_velmo.h"

// Both paths come from TvxVelmo, and their folders are created right away.
TvxQueueTools::TvxQueueTools()
    : Version("4.0.0"),
      BlobPath(TvxVelmo::GetBlobPath()),
      BlobTempPath(TvxVelmo::GetTempPath(true, false)),
      ClassFactory(std::make_unique<TvxClassFactory>()) {
  TvxFiles::CreatePath(BlobPath, true);
  TvxFiles::CreatePath(BlobTempPath, true);
}

// Defined here because deleting ClassFactory needs the complete type, which this file includes.
TvxQueueTools::~TvxQueueTools() = default;
