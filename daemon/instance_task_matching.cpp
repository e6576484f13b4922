// The instance task filters: the table questions (instance_task_matching.h)
// and HasInstanceTask, MatchesInstanceTask and MatchesTaskFilter
// (instance_cluster.h).
#include "daemon/instance_task_matching.h"

#include <mutex>

#include "daemon/daemon_context.h"
#include "daemon/instance_cluster.h"
#include "daemon/task_filter.h"
#include "platform/text/text_convert.h"

namespace {

bool names_instance(const TvxInstanceTask& task, int32_t instance_id, const std::u16string& token) {
  return task.Active && (task.InstanceId == instance_id || task.InstanceToken == token);
}

// The compiled filter while it was made from `text`; otherwise (a task
// filled in place of the loader) the text compiled for this match.
bool field_accepts(const TTaskFilter& compiled, const std::u16string& text, const std::u16string& value) {
  if (compiled.Source() == text) return compiled.Matches(value);
  return TTaskFilter(text).Matches(value);
}

bool task_accepts(const TvxInstanceTask& task, const TvxMetaInfos& job) {
  if (task.Priority != -1 && task.Priority != job.Priority) return false;
  return field_accepts(task.ApplicationFilter, task.Application, job.Application) &&
         field_accepts(task.OriginFilter, task.Origin, job.Origin) &&
         field_accepts(task.UserFilter, task.User, job.User) && field_accepts(task.HostFilter, task.Host, job.Host) &&
         field_accepts(task.SubjectFilter, task.Subject, job.Subject) &&
         field_accepts(task.ProjectFilter, task.Project, job.Project);
}

}  // namespace

bool TaskTableNamesInstance(const TvxInstanceTasks& Tasks, int32_t InstanceId, const std::u16string& Token) {
  for (const TvxInstanceTask& task : Tasks)
    if (names_instance(task, InstanceId, Token)) return true;
  return false;
}

bool TaskTableAcceptsJob(const TvxInstanceTasks& Tasks, int32_t InstanceId, const std::u16string& Token,
                         const TvxMetaInfos& MetaInfos) {
  for (const TvxInstanceTask& task : Tasks)
    if (names_instance(task, InstanceId, Token) && task_accepts(task, MetaInfos)) return true;
  return false;
}

bool HasInstanceTask(TDaemonContext& Context, int32_t InstanceId, const std::string& Token) {
  std::lock_guard<TDaemonLock> guard(Context.InstanceTaskLock);
  return TaskTableNamesInstance(Context.InstanceTasks, InstanceId, vx::ansi_to_utf16(Token));
}

bool MatchesInstanceTask(TDaemonContext& Context, int32_t InstanceId, int32_t Slot, const std::string& Token) {
  if (Slot < 0 || static_cast<size_t>(Slot) >= Context.ProcessQueue.size()) return false;
  const TvxMetaInfos& job = Context.ProcessQueue[static_cast<size_t>(Slot)].MetaInfos;
  std::lock_guard<TDaemonLock> guard(Context.InstanceTaskLock);
  return TaskTableAcceptsJob(Context.InstanceTasks, InstanceId, vx::ansi_to_utf16(Token), job);
}

bool MatchesTaskFilter(const std::u16string& Filter, const std::u16string& Value) {
  return TTaskFilter(Filter).Matches(Value);
}

bool MatchesTaskFilter(const TTaskFilter& Filter, const std::u16string& Value) { return Filter.Matches(Value); }
