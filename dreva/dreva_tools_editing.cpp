// TvxDrevaTools: adding, changing and disabling form and field definitions of
// a project in memory (saving them is the project storage's job). Every
// operation catches its failures and reports them through its result; a
// failure part-way keeps what was already changed.
#include <string>

#include "dreva/dreva_project.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_files.h"
#include "foundation/vx_tools.h"
#include "platform/rtl/last_error.h"

namespace {

// Runs body; on an exception keeps its reason for this thread and gives on_failure.
template <class Result, class Body>
Result guarded(const char* operation, Result on_failure, Body&& body) {
  // Result is deduced from on_failure and is what body's value is converted to. A body's own early
  // failure return therefore looks the same to the caller as a caught exception, except that
  // nothing is recorded for it.
  try {
    return body();
  } catch (...) {
    // This has to run inside the handler, because the exception is current only while it is being
    // handled.
    vx::record_current_exception(operation);
    return on_failure;
  }
}

// Rejecting negative numbers lets callers pass on the -1 of a failed look-up as if it were an
// index; it is then refused here. With a size of 0 no index is valid.
bool valid_index(int32_t index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// The index of the first form named FormName (exact), -1 when none.
int32_t form_index(const TvxDrevaProject& project, const std::u16string& form_name) {
  // Nothing keeps form names unique, so of two forms with the same name the later one can be
  // reached by index only. Inactive forms are found as well.
  for (size_t i = 0; i < project.Forms.size(); ++i)
    if (project.Forms[i].Name == form_name) return static_cast<int32_t>(i);
  return -1;
}

// The index of the first field named FieldName (exact), active only when asked; -1 when none.
int32_t field_index(const TvxDrevaFormDefinition& form, const std::u16string& field_name, bool active_only) {
  // With active_only an inactive match does not end the search. With an inactive "Total" at 0 and
  // an active one at 1, the result is 1, and without active_only it is 0.
  for (size_t i = 0; i < form.Fields.size(); ++i)
    if (form.Fields[i].Name == field_name && (!active_only || form.Fields[i].Active)) return static_cast<int32_t>(i);
  return -1;
}

// The field at FieldId of the form at FormId; null when either index is outside its list.
TvxDrevaField* field_at(TvxDrevaProject& project, int32_t form_id, int32_t field_id) {
  // The pointer leads into the project's own list, so it must not be kept across a call that adds
  // forms or fields, which can move the elements.
  if (!valid_index(form_id, project.Forms.size())) return nullptr;
  TvxDrevaFields& fields = project.Forms[form_id].Fields;
  return valid_index(field_id, fields.size()) ? &fields[field_id] : nullptr;
}

}  // namespace

int32_t TvxDrevaTools::GetDrevaFormDefinitionId(const std::u16string& FormName, TvxDrevaProject& Project) {
  return guarded("GetDrevaFormDefinitionId", -1, [&] { return form_index(Project, FormName); });
}

int32_t TvxDrevaTools::GetDrevaFieldDefinitionId(const std::u16string& FormName, const std::u16string& FieldName,
                                                 bool ActiveOnly, TvxDrevaProject& Project) {
  return guarded("GetDrevaFieldDefinitionId", -1, [&] {
    // The form must be checked before it is used as an index. A missing form, a missing field and
    // an exception all give -1.
    const int32_t form = form_index(Project, FormName);
    return form < 0 ? -1 : field_index(Project.Forms[form], FieldName, ActiveOnly);
  });
}

bool TvxDrevaTools::AddDrevaFormDefinition(const std::u16string& FormName, const std::u16string& Description,
                                           const std::u16string& Parent, const std::u16string& Script,
                                           const std::u16string& BackgroundForm, bool DeleteEmptyPDFFrames,
                                           int32_t ImageQuality, TvxDrevaProject& Project) {
  return guarded("AddDrevaFormDefinition", false, [&] {
    // A form that is already there is overwritten in place and keeps its Id, its fields and its
    // BackupName. A new Id is made just for a form that is appended.
    int32_t index = form_index(Project, FormName);
    if (index < 0) {
      Project.Forms.emplace_back();
      Project.Forms.back().Id = TvxTools::CreateId();
      index = static_cast<int32_t>(Project.Forms.size() - 1);
    }
    // Taken only now, since emplace_back may move the forms and would leave an earlier reference
    // dangling.
    TvxDrevaFormDefinition& form = Project.Forms[index];
    // Adding a disabled form again is thus also the way to enable it.
    form.Active = true;
    form.Name = FormName;
    form.Description = Description;
    form.ParentFormDefinition = Parent;
    form.Script = Script;
    form.BackgroundForm.FileName = BackgroundForm;
    form.BackgroundForm.DeleteEmptyPDFFrames = DeleteEmptyPDFFrames;
    form.BackgroundForm.ImageQuality = ImageQuality;
    // Cleared before the file is looked at, so the bytes of an earlier background form cannot
    // remain under the new file name.
    form.BackgroundForm.FormData.clear();
    // An empty name or a file that does not exist still counts as success, with empty data. If the
    // file exists, the result of loading it decides, and the settings above stay even when that is
    // false.
    if (!BackgroundForm.empty() && TvxFiles::FileExists(BackgroundForm))
      return TvxFiles::LoadFileToString(BackgroundForm, form.BackgroundForm.FormData);
    return true;
  });
}

// The form named FormName, added as AddDrevaFormDefinition adds it (nothing
// but the name, image quality 90) when missing; -1 when that fails.
static int32_t find_or_add_form(TvxDrevaTools& tools, const std::u16string& form_name, TvxDrevaProject& project) {
  int32_t index = form_index(project, form_name);
  if (index >= 0) return index;
  if (!tools.AddDrevaFormDefinition(form_name, u"", u"", u"", u"", false, 90, project)) return -1;
  // The add reports success but no position, so the name is looked up again.
  return form_index(project, form_name);
}

bool TvxDrevaTools::SetDrevaFormOptions(const std::u16string& FormName, TvxDrevaFormDefinition Options,
                                        TvxDrevaProject& Project) {
  // Options is passed by value, so its strings can be moved out below without touching the
  // caller's copy. Fields, BackupName and other members not listed here keep what the form had.
  return guarded("SetDrevaFormOptions", false, [&] {
    const int32_t index = find_or_add_form(*this, FormName, Project);
    if (index < 0) return false;
    TvxDrevaFormDefinition& form = Project.Forms[index];
    form.Active = true;
    // This also replaces the Id that was just created for a missing form.
    form.Id = Options.Id;
    // The name in Options wins over FormName. Called with "Invoice" and options named "Bill", the
    // form is afterwards found as "Bill", and a second call with "Invoice" would add another form.
    form.Name = std::move(Options.Name);
    form.Description = std::move(Options.Description);
    form.ParentFormDefinition = std::move(Options.ParentFormDefinition);
    form.Script = std::move(Options.Script);
    // Taken over whole, including the file data; unlike in AddDrevaFormDefinition, no file is
    // read.
    form.BackgroundForm = std::move(Options.BackgroundForm);
    return true;
  });
}

bool TvxDrevaTools::ChangeDrevaFormName(int32_t FormId, const std::u16string& NewFormName, TvxDrevaProject& Project) {
  return guarded("ChangeDrevaFormName", false, [&] {
    if (!valid_index(FormId, Project.Forms.size())) return false;
    // Unlike the renaming of a field, this does not store the old name in BackupName.
    Project.Forms[FormId].Name = NewFormName;
    return true;
  });
}

bool TvxDrevaTools::AddDrevaFieldDefinition(const std::u16string& FormName, const std::u16string& FieldName,
                                            const std::u16string& Description, TvxDrevaProject& Project) {
  return guarded("AddDrevaFieldDefinition", false, [&] {
    const int32_t form_at = find_or_add_form(*this, FormName, Project);
    if (form_at < 0) return false;
    TvxDrevaFormDefinition& form = Project.Forms[form_at];
    // Inactive fields are searched too, so a disabled field is enabled again instead of being
    // added twice.
    int32_t index = field_index(form, FieldName, false);
    if (index < 0) {
      form.Fields.emplace_back();
      // Set for a new field only; one that exists keeps its mode, because its zones are expressed
      // in it.
      form.Fields.back().CoordinatesMode = vxRCM_Twips;
      index = static_cast<int32_t>(form.Fields.size() - 1);
    }
    TvxDrevaField& field = form.Fields[index];
    field.Active = true;
    field.Name = FieldName;
    field.Description = Description;
    return true;
  });
}

TvxDrevaField TvxDrevaTools::GetDrevaFieldOptions(const std::u16string& FormName, const std::u16string& FieldName,
                                                  TvxDrevaProject& Project) {
  // This is not a pure read: a missing form or field is added to the project. The result is a
  // copy, so edits to it reach the project only through SetDrevaFieldOptions. A failure gives a
  // default field.
  return guarded("GetDrevaFieldOptions", TvxDrevaField{}, [&] {
    int32_t form_at = form_index(Project, FormName);
    int32_t index = form_at < 0 ? -1 : field_index(Project.Forms[form_at], FieldName, false);
    if (index < 0) {
      if (!AddDrevaFieldDefinition(FormName, FieldName, u"", Project)) return TvxDrevaField{};
      // Both positions are looked up again, because the add may have created the form as well and
      // form_at may still be -1.
      form_at = form_index(Project, FormName);
      index = field_index(Project.Forms[form_at], FieldName, false);
    }
    return Project.Forms[form_at].Fields[index];
  });
}

bool TvxDrevaTools::SetDrevaFieldOptions(const std::u16string& FormName, const std::u16string& FieldName,
                                         TvxDrevaField Options, TvxDrevaProject& Project) {
  return guarded("SetDrevaFieldOptions", false, [&] {
    const int32_t form_at = find_or_add_form(*this, FormName, Project);
    if (form_at < 0) return false;
    int32_t index = field_index(Project.Forms[form_at], FieldName, false);
    if (index < 0) {
      if (!AddDrevaFieldDefinition(FormName, FieldName, u"", Project)) return false;
      // form_at still holds, since the form existed before this call and adding the field appends
      // no form.
      index = field_index(Project.Forms[form_at], FieldName, false);
    }
    // The reference is taken after the last step that can append a field and so move the list.
    TvxDrevaField& field = Project.Forms[form_at].Fields[index];
    field.Active = true;
    // From here on the field counts as edited and as having a definition of its own. Adding or
    // renaming a field does not set this flag.
    field.Changed = true;
    field.IsInherited = false;
    field.Name = std::move(Options.Name);
    field.Description = std::move(Options.Description);
    field.FixedValue = std::move(Options.FixedValue);
    field.FieldType = Options.FieldType;
    field.DataFieldType = Options.DataFieldType;
    field.DataUserFieldType = std::move(Options.DataUserFieldType);
    field.BusinessFieldType = Options.BusinessFieldType;
    field.Scope = Options.Scope;
    field.ZoneType = Options.ZoneType;
    field.ZoneAccuracy = Options.ZoneAccuracy;
    // Just the definition is taken over. The compiled zones keep their earlier values until
    // CalculateDynamicZones runs again.
    field.ZoneArea = Options.ZoneArea;
    field.ZonePage = Options.ZonePage;
    field.CoordinatesMode = Options.CoordinatesMode;
    field.Relevance = Options.Relevance;
    field.Keywords = std::move(Options.Keywords);
    field.KeywordAccuracy = Options.KeywordAccuracy;
    field.KeywordExclusions = std::move(Options.KeywordExclusions);
    field.SearchAlgorithm = Options.SearchAlgorithm;
    field.ExtractionType = Options.ExtractionType;
    field.ExtractionZone = Options.ExtractionZone;
    field.RelZoneAnchorPoint = Options.RelZoneAnchorPoint;
    field.ExtractRegEx = std::move(Options.ExtractRegEx);
    field.VerifyRegEx = std::move(Options.VerifyRegEx);
    field.Verifier = Options.Verifier;
    field.VerifierString = std::move(Options.VerifierString);
    field.TapSearchString = std::move(Options.TapSearchString);
    field.Charset = std::move(Options.Charset);
    field.ScriptName = std::move(Options.ScriptName);
    field.ClassifyMethod = Options.ClassifyMethod;
    field.ClassifyAccuracy = Options.ClassifyAccuracy;
    field.SplitEvent = Options.SplitEvent;
    // The copy goes member by member so that derived and result members, such as RawValue,
    // survive. A new member of the definition has to be added to this list to be taken over.
    field.TrainingRelevance = Options.TrainingRelevance;
    return true;
  });
}

bool TvxDrevaTools::ChangeDrevaFieldName(int32_t FormId, int32_t FieldId, const std::u16string& NewFieldName,
                                         TvxDrevaProject& Project) {
  return guarded("ChangeDrevaFieldName", false, [&] {
    TvxDrevaField* field = field_at(Project, FormId, FieldId);
    if (field == nullptr) return false;
    // The old name has to be saved before it is overwritten. Only one step is kept: after "Total"
    // to "Sum" to "Net", BackupName holds "Sum".
    field->BackupName = field->Name;
    field->Name = NewFieldName;
    return true;
  });
}

bool TvxDrevaTools::DisableDrevaFormDefinition(const std::u16string& FormName, TvxDrevaProject& Project) {
  // An unknown name arrives in the overload below as -1 and is refused there.
  return guarded("DisableDrevaFormDefinition", false,
                 [&] { return DisableDrevaFormDefinition(form_index(Project, FormName), Project); });
}

bool TvxDrevaTools::DisableDrevaFormDefinition(int32_t FormId, TvxDrevaProject& Project) {
  return guarded("DisableDrevaFormDefinition", false, [&] {
    if (!valid_index(FormId, Project.Forms.size())) return false;
    // The form stays in the list, so the indexes of the other forms do not shift. The Active flags
    // of its fields are left alone.
    Project.Forms[FormId].Active = false;
    return true;
  });
}

bool TvxDrevaTools::DisableDrevaFieldDefinition(const std::u16string& FormName, const std::u16string& FieldName,
                                                TvxDrevaProject& Project) {
  return guarded("DisableDrevaFieldDefinition", false, [&] {
    // The form index is used right away and must be checked here, while a field index of -1 can be
    // passed on, because field_at refuses it. Disabling a field that is already inactive succeeds.
    const int32_t form_at = form_index(Project, FormName);
    if (form_at < 0) return false;
    return DisableDrevaFieldDefinition(form_at, field_index(Project.Forms[form_at], FieldName, false), Project);
  });
}

bool TvxDrevaTools::DisableDrevaFieldDefinition(int32_t FormId, int32_t FieldId, TvxDrevaProject& Project) {
  return guarded("DisableDrevaFieldDefinition", false, [&] {
    TvxDrevaField* field = field_at(Project, FormId, FieldId);
    if (field == nullptr) return false;
    field->Active = false;
    return true;
  });
}
