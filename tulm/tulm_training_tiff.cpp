// The default joiner of the training export (see tulm_training_tiff.h).
#include "tulm/tulm_training_tiff.h"

#include "imaging/vx_imaging.h"

namespace vx {

ProcessSetting<TrainingTiffJoiner>& training_tiff_joiner_setting() {
  static ProcessSetting<TrainingTiffJoiner> setting{TrainingTiffJoiner(join_training_tiff)};
  return setting;
}

bool join_training_tiff(TStringList& SourceFiles, const std::u16string& TargetFile) {
  return TvxImaging::CreateTIFF(SourceFiles, TargetFile);
}

}  // namespace vx
