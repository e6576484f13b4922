// The dictionary of loaded extraction projects.
#include "dreva/dreva_projects.h"

TvxDrevaProjects::TvxDrevaProjects() : TvxObjectDictionary<TvxDrevaProject>(50, true) {}
