// TvxDrevaProjects: the loaded extraction projects by key (the project's
// node path below the projects node, with a leading "/"). The dictionary
// owns its projects: removing, clearing and destroying it let go of them.
// One thread at a time.
#pragma once

#include "dreva/dreva_project.h"
#include "runtime/object_dictionary.h"

class TvxDrevaProjects : public TvxObjectDictionary<TvxDrevaProject> {
 public:
  // Capacity 50, owning its projects.
  TvxDrevaProjects();
};
