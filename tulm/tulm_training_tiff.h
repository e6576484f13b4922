// The one step of the training export that joins a document's blob files
// into one multi-page TIFF, behind a process-wide setting so that tests can
// put a double in its place. Internally locked; safe on any thread.
#pragma once

#include <functional>
#include <string>

#include "platform/classes/string_list.h"
#include "platform/rtl/process_setting.h"

namespace vx {

// Joins the files (in list order) into TargetFile; false on failure.
using TrainingTiffJoiner = std::function<bool(TStringList& SourceFiles, const std::u16string& TargetFile)>;

// The joiner the training export calls; its default is join_training_tiff.
ProcessSetting<TrainingTiffJoiner>& training_tiff_joiner_setting();

// The default joiner: TvxImaging::CreateTIFF (a single TIFF is copied and
// fails when the target exists).
bool join_training_tiff(TStringList& SourceFiles, const std::u16string& TargetFile);

}  // namespace vx
