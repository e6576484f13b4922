// The default joiner of the training export (see tulm_training_tiff.h).
#include "tulm/tulm_training_tiff.h"

namespace vx {

ProcessSetting<TrainingTiffJoiner>& training_tiff_joiner_setting() {
  static ProcessSetting<TrainingTiffJoiner> setting{TrainingTiffJoiner(join_training_tiff)};
  return setting;
}

// STUB until the multi-page TIFF writer of the imaging layer is merged: it
// reports failure, so a training save with an external processor fails with
// "creating multipage tiff exception". Replace the body with
//   return TvxImaging::CreateTIFF(SourceFiles, TargetFile);
// (and include "imaging/vx_imaging.h").
bool join_training_tiff(TStringList& SourceFiles, const std::u16string& TargetFile) {
  (void)SourceFiles;
  (void)TargetFile;
  return false;
}

}  // namespace vx
