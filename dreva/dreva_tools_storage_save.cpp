// TvxDrevaTools: saving projects to the configuration store: the project's
// "Active", "Name" and "Notes", its template, and its forms with their
// fields and anchors (renamed, deleted or written); SaveProjects.
//
// Form and field names become node names, and the store deletes and
// renames nodes with everything below them: a name holding "/" would
// address another node (an inactive form "A/Fields" would delete the
// fields of form A) and an empty one the node "Unnamed". Every such name is
// checked before anything is written. Every write, rename and deletion is
// checked too, so a save that did not reach the store does not report
// success.
#include <memory>
#include <string>

#include "config/vx_config_manager.h"
#include "dreva/dreva_project.h"
#include "dreva/dreva_projects.h"
#include "dreva/dreva_storage_loader.h"
#include "dreva/dreva_storage_tables.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/case_copy.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// A name the save may use as one node name.
bool is_node_name(const std::u16string& name) {
  return !vx::trim_copy(name).empty() && name.find(u'/') == std::u16string::npos;
}

void check_node_name(const std::u16string& name) {
  if (!is_node_name(name)) throw Exception(u"invalid form or field name " + name);
}

// Every form and field name the save renames, deletes or writes.
void check_node_names(const TvxDrevaProject& project) {
  for (const TvxDrevaFormDefinition& form : project.Forms) {
    check_node_name(form.Name);
    if (!form.BackupName.empty() && form.BackupName != form.Name) check_node_name(form.BackupName);
    if (!form.Active) continue;
    for (const TvxDrevaField& field : form.Fields) {
      check_node_name(field.Name);
      if (field.Active && field.Changed && !field.BackupName.empty()) check_node_name(field.BackupName);
    }
  }
}

// The store operations of a save, each raising when it did not happen.
class StoreWriter {
 public:
  explicit StoreWriter(TvxConfigManager& store) : store_(store) {}

  void put(const std::u16string& key, const std::u16string& name, const Variant& value) {
    if (!store_.SetConfigValue(key, name, value)) throw Exception(u"writing value " + name + u" failed");
  }
  void put_binary(const std::u16string& key, const std::u16string& name, const std::string& bytes) {
    const Variant base64(vx::ansi_to_utf16(TvxBase64::StrToBase64(bytes, false)));
    if (!store_.SetConfigValue(key, name, base64, std::u16string(u"BINARY")))
      throw Exception(u"writing value " + name + u" failed");
  }
  // A missing node is no failure; a failed backup or deletion is.
  void remove(const std::u16string& key) {
    if (!store_.DeleteConfigTree(key) && !store_.Message.empty()) throw Exception(u"deleting node " + key + u" failed");
  }
  // A missing node is no failure (the new one is written next); a new name
  // that another node already has is.
  void rename(const std::u16string& key, const std::u16string& new_name) {
    if (!store_.RenameKey(key, new_name) && !store_.Message.empty())
      throw Exception(u"renaming node " + key + u" failed");
  }

 private:
  TvxConfigManager& store_;
};

std::u16string anchor_name(size_t index) {
  std::u16string digits = vx::ansi_to_utf16(std::to_string(index));
  return std::u16string(digits.size() < 3 ? 3 - digits.size() : 0, u'0') + digits;
}

// Whether the old node of a renamed field is still in use: by another
// active field of that name, or by the field itself when only the letter
// case changed (the store compares names without case, so deleting the old
// node would delete the new one with every value other programs keep there).
bool old_field_node_in_use(const TvxDrevaFormDefinition& form, const TvxDrevaField& field) {
  const std::u16string key = UpperCaseCopy(field.BackupName);
  for (const TvxDrevaField& other : form.Fields)
    if ((&other == &field || other.Active) && UpperCaseCopy(other.Name) == key) return true;
  return false;
}

}  // namespace

bool TvxDrevaTools::SaveProject(TvxDrevaProject& Project) {
  if (Project.ReadOnly()) return false;
  auto failed = [this](const std::u16string& reason, const std::u16string& store_message) {
    Message = u"unable to save Dreva project (" + reason + u" / " + store_message + u")";
    return false;
  };
  // Without a name the project node would be the projects node itself.
  if (vx::trim_copy(Project.Name()).empty()) return failed(u"empty project name", u"");
  try {
    check_node_names(Project);
  } catch (const Exception& e) {
    return failed(e.Message(), u"");
  }

  TvxConfigManager store(false, u"", u"vx_configuration");
  store.CacheEnabled = true;
  store.BackupChanges = BackupChanges;
  if (!store.IsConnected()) return failed(u"no connection to the configuration store", store.Message);
  try {
    StoreWriter writer(store);
    const std::u16string node = vx::dreva_project_node(Project.Name());
    writer.put(node, u"Active", Variant(Project.Active()));
    writer.put(node, u"Name", Variant(Project.Name()));
    writer.put(node, u"Notes", Variant(Project.Notes()));
    const std::u16string template_node = node + u"Template";
    writer.put(template_node, u"FileName", Variant(Project.Template.FileName));
    writer.put_binary(template_node, u"RAWData", Project.Template.RAWData);
    writer.put_binary(template_node, u"XMLData", Project.Template.XMLData);
    writer.put_binary(template_node, u"CompilerData", Project.Template.CompilerData);
    writer.put_binary(template_node, u"ViewData", Project.Template.ViewData);

    for (TvxDrevaFormDefinition& form : Project.Forms) {
      if (!form.BackupName.empty() && form.Name != form.BackupName) {
        // The store compares names without case: a change of case only
        // leaves the node where it is.
        if (UpperCaseCopy(form.Name) != UpperCaseCopy(form.BackupName))
          writer.rename(node + u"Forms/" + form.BackupName, form.Name);
        form.BackupName = form.Name;
      }
      const std::u16string form_node = node + u"Forms/" + form.Name + u"/";
      if (!form.Active) {
        writer.remove(form_node);
        continue;
      }
      writer.put(form_node, u"Id", Variant(form.Id.text()));
      writer.put(form_node, u"Description", Variant(form.Description));
      writer.put(form_node, u"Parent", Variant(form.ParentFormDefinition));
      writer.put(form_node, u"Script", Variant(form.Script));
      writer.put(form_node, u"BgFormFile", Variant(form.BackgroundForm.FileName));
      writer.put_binary(form_node, u"BgFormData", form.BackgroundForm.FormData);
      writer.put(form_node, u"DeleteEmptyPDFFrames", Variant(form.BackgroundForm.DeleteEmptyPDFFrames));
      writer.put(form_node, u"ImageFormQuality", Variant(form.BackgroundForm.ImageQuality));

      for (const TvxDrevaField& field : form.Fields) {
        const std::u16string field_node = form_node + u"Fields/" + field.Name + u"/";
        if (!field.Active) {
          writer.remove(field_node);
          continue;
        }
        // A renamed field leaves its old node unless that node is still in use.
        if (field.Changed && !field.BackupName.empty() && !old_field_node_in_use(form, field))
          writer.remove(form_node + u"Fields/" + field.BackupName);
        for (const vx::DrevaFieldValue& row : vx::dreva_field_values())
          writer.put(field_node, std::u16string(row.Name), row.Save(*this, field));
      }

      writer.remove(form_node + u"Anchors/");
      for (size_t i = 0; i < form.Anchors.size(); ++i) {
        const TvxDrevaFormAnchor& anchor = form.Anchors[i];
        writer.put(form_node + u"Anchors", anchor_name(i),
                   Variant(u"[" + vx::ansi_to_utf16(TvxTypes::RectToStr(anchor.Zone)) + u"]" + anchor.Text));
      }
    }
    if (!store.SetSpecificDatabaseChangeState(std::u16string(vx::kDrevaProjectsChangeFlag)))
      throw Exception(u"raising the change flag failed");
    return true;
  } catch (const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    return failed(own != nullptr ? own->Message() : vx::utf8_to_utf16(e.what()), store.Message);
  }
}

bool TvxDrevaTools::SaveProjects(TvxDrevaProjects& Projects) {
  bool result = true;
  for (const std::shared_ptr<TvxDrevaProject>& project : Projects.Values())
    if (project != nullptr && !project->ReadOnly() && !SaveProject(*project)) result = false;
  return result;
}
