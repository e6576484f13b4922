// The form loader of the Dreva project storage: the forms below the
// project node, each with its values, anchors and fields, and the fields of
// its parent forms (marked inherited), following the parent chain.
#include <string>
#include <vector>

#include "config/vx_config_manager.h"
#include "dreva/dreva_project.h"
#include "dreva/dreva_storage_loader.h"
#include "dreva/dreva_storage_tables.h"
#include "foundation/case_copy.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace vx {

namespace {

// "[left,top,right,bottom]text": the text after the first "]" (all of it
// without one), the zone from the numbers between "[" and that "]".
TvxDrevaFormAnchor anchor_of(const std::u16string& stored) {
  TvxDrevaFormAnchor anchor;
  // The first "]" is the split, so later brackets stay in the text: "[5,6,7,8]Total: [EUR]" gives
  // the zone from "5,6,7,8" and the text "Total: [EUR]".
  const size_t close = stored.find(u']');
  anchor.Text = close == std::u16string::npos ? stored : stored.substr(close + 1);
  const size_t open = stored.find(u'[');
  // A "[" after the first "]" opens no zone: "a]b[c" still yields the text "b[c", with an empty
  // string handed to StrToRect.
  const bool bracketed = open != std::u16string::npos && close != std::u16string::npos && open < close;
  anchor.Zone = TvxTypes::StrToRect(bracketed ? stored.substr(open + 1, close - open - 1) : std::u16string());
  return anchor;
}

std::u16string joined_chain(const std::vector<std::u16string>& chain) {
  std::u16string text;
  for (const std::u16string& name : chain) text += (text.empty() ? u"" : u" > ") + name;
  return text;
}

}  // namespace

// Each node directly below "Forms" fills the slot of the same index. A project that is loaded
// again keeps its old form objects through resize, so load_form has to reset whatever it appends
// to.
void DrevaProjectLoader::load_forms() {
  TConfigNodes nodes;
  read_dreva_child_nodes(store_, project_node_ + u"Forms", nodes, u"loading project forms failed");
  project_.Forms.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    // The chain starts with the form's own name, which lets a form that names itself as parent be
    // caught at the first step.
    std::vector<std::u16string> chain{nodes[i].Name};
    load_form(project_node_ + u"Forms/" + nodes[i].Name + u"/", nodes[i].Name, project_.Forms[i], false, chain);
  }
}

// Runs once per level of the parent chain, on the same Form. FormNode moves to the parent while
// FormName stays that of the first form; single values are overwritten by each level, anchors are
// rebuilt, and fields only added.
void DrevaProjectLoader::load_form(const std::u16string& FormNode, const std::u16string& FormName,
                                   TvxDrevaFormDefinition& Form, bool Inherited, std::vector<std::u16string>& Chain) {
  TProperties values;
  read_dreva_node_values(store_, FormNode, values, true,
                         u"loading project form properties of " + FormNode + u" failed");
  auto text = [&](std::u16string_view name) {
    return read_dreva_value(store_, values, name, DrevaValueKind::Text, DrevaValueDefault{}).Text;
  };
  Form.Active = true;
  Form.Name = FormName;
  Form.BackupName = FormName;
  Form.Id = TIdType(read_dreva_value(store_, values, u"Id", DrevaValueKind::NewId, DrevaValueDefault{}).Text);
  Form.Description = text(u"Description");
  Form.Script = text(u"Script");
  Form.BackgroundForm.FileName = text(u"BgFormFile");
  Form.BackgroundForm.FormData = TvxBase64::Base64ToStr(utf16_to_ansi(text(u"BgFormData")));
  Form.BackgroundForm.DeleteEmptyPDFFrames =
      read_dreva_value(store_, values, u"DeleteEmptyPDFFrames", DrevaValueKind::Boolean, DrevaValueDefault{}).Flag;
  // A level without a stored quality writes 90, even over a value read further down: a form with
  // 70 whose parent stores none ends with 90.
  Form.BackgroundForm.ImageQuality =
      read_dreva_value(store_, values, u"ImageFormQuality", DrevaValueKind::Integer, DrevaValueDefault::number(90))
          .Number;
  Form.Training.KeyFields.clear();
  const std::u16string parent = text(u"Parent");
  // Only the first level may clear the fields, since on a parent's level this would drop those of
  // the child. The parent name is kept as stored, with its blanks.
  if (!Inherited) {
    Form.ParentFormDefinition = parent;
    Form.Fields.clear();
  }
  // This copies the header as it is now, so the project's table must be loaded before its forms.
  Form.Table.Header = project_.Table.Header;
  Form.Table.Rows.clear();
  // The id goes back to the node it was read from, so one that was just created is found again by
  // the next load.
  store_.SetConfigValue(FormNode, u"Id", Variant(Form.Id.text()));

  // Anchors in the order the store returns them.
  Form.Anchors.clear();
  // The list is already empty here, so a parent without anchors leaves the form with none.
  TProperties anchors;
  if (store_.GetNodeProperties(FormNode + u"Anchors", anchors, true, false, false, u"", "", false, true, false))
    for (const TProperty& anchor : anchors) Form.Anchors.push_back(anchor_of(TvxTypes::VarToStr(anchor.Value)));

  // Fields the form does not have yet (by exact name).
  TConfigNodes nodes;
  read_dreva_child_nodes(store_, FormNode + u"Fields", nodes, u"loading project form fields failed");
  for (const TConfigNode& node : nodes) {
    bool present = false;
    // The nearest level wins: a parent's field is skipped when the child has one of that name.
    // Case counts here, unlike in the check of the parent chain.
    for (const TvxDrevaField& field : Form.Fields) present = present || field.Name == node.Name;
    if (present) continue;
    TvxDrevaField& field = Form.Fields.emplace_back();
    const std::u16string path = TvxConfigManager::Convert2VisKey(node.Key);
    TProperties field_values;
    read_dreva_node_values(store_, node.Key, field_values, false,
                           u"loading project form field properties of " + path + u" failed");
    load_field(field_values, node.Name, field);
    field.IsInherited = Inherited;
  }

  // Rebuilt from all fields gathered so far, because each parent level passes here again and would
  // otherwise repeat the names.
  Form.Training.KeyFields.clear();
  for (const TvxDrevaField& field : Form.Fields)
    if (field.TrainingKeyField) Form.Training.KeyFields.push_back(field.Name);

  // The parent's fields follow, marked inherited; the parent's id,
  // description, script, background form, image quality and anchors win.
  const std::u16string parent_name = trim_copy(parent);
  if (parent_name.empty()) return;
  const std::u16string key = UpperCaseCopy(parent_name);
  bool circular = false;
  // Names are compared without regard to case, and the repeated one is added before the throw.
  // With A below B and B below "a" the message shows "A > B > a".
  for (const std::u16string& followed : Chain) circular = circular || UpperCaseCopy(followed) == key;
  Chain.push_back(parent_name);
  if (circular) throw Exception(u"circular parent form definition (" + joined_chain(Chain) + u")");
  load_form(project_node_ + u"Forms/" + parent_name + u"/", FormName, Form, true, Chain);
}

}  // namespace vx
