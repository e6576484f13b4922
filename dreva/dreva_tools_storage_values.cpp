// TvxDrevaTools: loading projects from the configuration store: LoadProject
// with the project values, recognition processors, character mappings,
// mapping scheme, subject fields, template and script resources, and
// LoadProjects. Forms and fields are loaded in dreva_tools_storage_forms.cpp
// and dreva_tools_storage_fields.cpp.
#include <memory>
#include <string>

#include "config/vx_config_manager.h"
#include "dreva/dreva_project.h"
#include "dreva/dreva_projects.h"
#include "dreva/dreva_storage_loader.h"
#include "dreva/dreva_storage_tables.h"
#include "dreva/vx_dreva_tools.h"
#include "foundation/vx_base64.h"
#include "foundation/vx_strings.h"
#include "foundation/vx_types.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"
#include "runtime/vx_console_tools.h"

namespace vx {

namespace {

// The text of a failure, for Message.
std::u16string failure_text(const std::exception& error) {
  // The pointer form of dynamic_cast gives null for a foreign exception instead of throwing. The
  // project's own type already holds UTF-16 text, while what() is read as UTF-8.
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->Message();
  return utf8_to_utf16(error.what());
}

// The two fallbacks are a fixed text and the name of another property. "OCRLanguage1", for
// instance, is read with "OCRLanguage" as its fallback name.
DrevaStoredValue read_text(TvxConfigManager& store, TProperties& properties, const std::u16string& name,
                           std::u16string_view fallback_value, std::u16string_view fallback_name) {
  return read_dreva_value(store, properties, name, DrevaValueKind::Text,
                          DrevaValueDefault::text(fallback_value).or_value_of(fallback_name));
}

// The lines of a text (CR LF, LF or CR end a line).
std::vector<std::u16string> lines_of(const std::u16string& text) {
  // "a\r\n\r\nb" gives "a", "" and "b": blank lines in between are kept, but a line break at the
  // very end adds no empty line.
  std::vector<std::u16string> lines;
  std::u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // The string has been moved from, so it is cleared before it collects the next line.
      lines.push_back(std::move(line));
      line.clear();
      // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The counterpart of StoreWriter::put_binary, which stores bytes as base64 text. The result may
// contain zero bytes.
std::string decoded(const Variant& base64) { return TvxBase64::Base64ToStr(utf16_to_ansi(TvxTypes::VarToStr(base64))); }

}  // namespace

// The closing slash is part of the result: callers append "Template" or "Forms/" directly. The
// name is not checked here, so SaveProject refuses a blank one beforehand.
std::u16string dreva_project_node(const std::u16string& Name) {
  return std::u16string(kDrevaProjectsNode) + u"/" + Name + u"/";
}

void read_dreva_node_values(TvxConfigManager& Store, const std::u16string& Key, TProperties& Properties, bool Create,
                            const std::u16string& FailureText) {
  // The store may report a failure by returning false or by raising, depending on its settings.
  // Both end in the one exception with FailureText, and the caller adds the store's message.
  bool read = false;
  try {
    read = Store.GetNodeProperties(Key, Properties, true, false, Create, u"", "", false, true, false);
  } catch (const std::exception&) {
    // The store's message stays for the failure text of the load.
  }
  if (!read) throw Exception(FailureText);
}

void read_dreva_child_nodes(TvxConfigManager& Store, const std::u16string& Key, TConfigNodes& Nodes,
                            const std::u16string& FailureText) {
  // Handled as for node values: a false result and an exception become the same failure.
  bool read = false;
  try {
    read = Store.GetChildNodes(Key, Nodes, true);
  } catch (const std::exception&) {
    // The store's message stays for the failure text of the load.
  }
  if (!read) throw Exception(FailureText);
}

// Works on the caller's tools, store and project, which must outlive it. ProjectNode has to end in
// a slash, because load_template appends "Template" without one.
DrevaProjectLoader::DrevaProjectLoader(TvxDrevaTools& Tools, TvxConfigManager& Store, TvxDrevaProject& Project,
                                       std::u16string ProjectNode, bool DesignMode)
    : tools_(Tools),
      store_(Store),
      project_(Project),
      project_node_(std::move(ProjectNode)),
      design_mode_(DesignMode) {}

TStringArray DrevaProjectLoader::names_of(const std::u16string& Text) {
  TStringList list;
  TvxStrings::SplitStringW(Text, u",", list);
  return tools_.GetStringArrayFromStringList(list);
}

// Reads the table of project values in three passes, with the parts that need code of their own in
// between. The mapping and field schemes come last, since they follow names that are themselves
// project values.
void DrevaProjectLoader::load_values(TProperties& Properties) {
  auto read_step = [&](DrevaProjectValueStep step) {
    for (const DrevaProjectValue& row : dreva_project_values())
      if (row.Step == step) row.Target(project_, read_dreva_value(store_, Properties, row.Name, row.Kind, row.Default));
  };
  read_step(DrevaProjectValueStep::Values);

  // The first processor is the PDF engine; "OCREngine1" to "OCREngine4"
  // add OCR engines, the first of them falling back to "OCREngine", each
  // language to "OCRLanguage".
  TvxRecoProcessor pdf;
  pdf.Engine = TvxTypes::GetRecoEngineTypeFromText(read_text(store_, Properties, u"PDFEngine", u"Orpalis", u"").Text);
  // Assigning a new list drops the processors of an earlier load, so loading again does not pile
  // them up.
  project_.Recognition.Processors = {pdf};
  for (char16_t digit = u'1'; digit <= u'4'; ++digit) {
    const std::u16string engine = trim_copy(
        read_text(store_, Properties, std::u16string(u"OCREngine") + digit, u"", digit == u'1' ? u"OCREngine" : u"")
            .Text);
    // A blank engine leaves no gap. With only "OCREngine1" and "OCREngine3" set, the list holds
    // the PDF engine followed by these two.
    if (engine.empty()) continue;
    TvxRecoProcessor processor;
    processor.Engine = TvxTypes::GetRecoEngineTypeFromText(engine);
    processor.Languages =
        trim_copy(read_text(store_, Properties, std::u16string(u"OCRLanguage") + digit, u"", u"OCRLanguage").Text);
    project_.Recognition.Processors.push_back(std::move(processor));
  }

  read_step(DrevaProjectValueStep::Training);
  if (project_.VirtualSplitting.Separator.empty()) project_.VirtualSplitting.Separator = u"|";
  // A project node without an id keeps the one made now.
  store_.SetConfigValue(project_node_, u"Id", Variant(project_.Id().text()));
  read_step(DrevaProjectValueStep::Barcode);

  // Character mappings: one per line, the first character the target, the
  // third the source; shorter lines are skipped.
  project_.Recognition.CharMappings.clear();
  // The property holds only the name of a mapping table. The mappings are the value of that name
  // under the character mappings node.
  const std::u16string table = read_text(store_, Properties, u"CharMapping", u"", u"").Text;
  if (!table.empty()) {
    const std::u16string mappings = trim_copy(
        TvxTypes::VarToStr(store_.GetConfigValue(std::u16string(kDrevaCharMappingsNode), table, Variant(u""), false)));
    // The line "0=O" gives target "0" and source "O"; the character between them is ignored, as is
    // anything after the third.
    for (const std::u16string& line : lines_of(mappings))
      if (line.size() >= 3) project_.Recognition.CharMappings.push_back({line[0], line[2]});
  }

  // The mapping scheme of the outside processor.
  if (!project_.ExternalProcessor.FieldMapping.empty()) {
    const std::u16string node = TvxConfigManager::Convert2VisKey(
        join_node_path(kDrevaMappingSchemesNode, project_.ExternalProcessor.FieldMapping));
    const std::u16string fields = TvxTypes::VarToStr(store_.GetConfigValue(node, u"Fields", Variant(u""), false));
    if (!trim_copy(fields).empty()) {
      for (const std::u16string& name : names_of(fields)) {
        TProperties values;
        // Each name listed in "Fields" must have a readable node. One that cannot be read raises
        // and makes the whole project load fail, so no incomplete mapping goes unnoticed.
        read_dreva_node_values(store_, join_node_path(node, name), values, false,
                               u"unable to load mapping scheme properties for field " + name);
        TvxFieldMapping mapping;
        mapping.Source = read_text(store_, values, u"Source", u"", u"").Text;
        mapping.Target = read_text(store_, values, u"Target", u"", u"").Text;
        project_.ExternalProcessor.FieldMappings.push_back(std::move(mapping));
      }
    }
  }

  // The subject fields of the header field scheme.
  if (!project_.HeaderFieldScheme().empty()) {
    const std::u16string subject = TvxTypes::VarToStr(store_.GetConfigValue(
        join_node_path(kDrevaFieldSchemesNode, project_.HeaderFieldScheme()), u"SubjectFields", Variant(u""), false));
    // LoadProject emptied the list before, so a scheme without subject fields leaves it empty.
    if (!subject.empty()) project_.ExportSettings.SubjectFields = names_of(subject);
  }
}

void DrevaProjectLoader::load_template() {
  TProperties values;
  // A template node that is reported as unreadable is no failure: the project keeps the empty
  // template LoadProject has just given it.
  if (!store_.GetNodeProperties(project_node_ + u"Template", values, true, false, true, u"", "", false, true, false))
    return;
  TvxDrevaTemplate& t = project_.Template;
  t.RAWData = decoded(store_.GetPropertyValueByName(u"RAWData", Variant(u""), values, false));
  t.XMLData = decoded(store_.GetPropertyValueByName(u"XMLData", Variant(u""), values, false));
  t.CompilerData = decoded(store_.GetPropertyValueByName(u"CompilerData", Variant(u""), values, false));
  t.ViewData = decoded(store_.GetPropertyValueByName(u"ViewData", Variant(u""), values, false));
  t.FileName = read_text(store_, values, u"FileName", u"", u"").Text;
}

// Collects all values below the project's resource node into one flat list. Each entry is named by
// its path relative to that node plus the value's name.
void DrevaProjectLoader::load_resources() {
  TvxScriptResources& resources = project_.Scripting.Resources;
  resources.clear();
  resources.reserve(100);
  const std::u16string root =
      TvxConfigManager::Convert2VisKey(join_node_path(kDrevaResourcesNode, project_.Scripting.ResourceNode));
  TConfigNodes nodes;
  store_.GetRecursiveChildNodes(root, nodes, true, true, true);
  for (const TConfigNode& node : nodes) {
    TProperties values;
    store_.GetNodeProperties(node.Key, values, true, false, false, u"", "", false, true, false);
    for (const TProperty& value : values) {
      const std::u16string name = TvxConfigManager::Convert2NamedRelKey(node.RelKey + u"/" + value.Name);
      TvxScriptResource* entry = nullptr;
      // Names are unique in the list: when two values lead to the same converted name, the later
      // one overwrites node and content of the earlier entry.
      for (TvxScriptResource& existing : resources)
        if (existing.Name == name) entry = &existing;
      // Adding an entry may move the whole list in memory, so the pointer is used only for this
      // value and looked up again for the next.
      if (entry == nullptr) entry = &resources.emplace_back();
      entry->Name = name;
      entry->Node = TvxConfigManager::Convert2VisKey(node.Key);
      entry->Content = value.Value;
    }
  }
  resources.shrink_to_fit();
}

}  // namespace vx

// Fills the given project in place and returns whether that worked. After a failure the project is
// left inactive and may be partly filled, and Message holds the reason together with the store's
// own message.
bool TvxDrevaTools::LoadProject(const std::u16string& Name, TvxDrevaProject& Project, bool LoadTemplate,
                                bool BaseConfigOnly, bool DesignMode) {
  Message.clear();
  TvxConfigManager store(false, u"", u"vx_configuration");
  store.CacheEnabled = true;
  // Lets store errors surface as exceptions, which the handlers below turn into Message and a
  // false result.
  store.RaiseExceptions = true;
  try {
    const std::u16string node = vx::dreva_project_node(Name);
    TProperties properties;
    vx::read_dreva_node_values(store, node, properties, true, u"loading project properties failed");
    // The loader appends to lists such as FieldMappings, so a project loaded twice would otherwise
    // keep its old entries.
    Project.ExportSettings.SubjectFields.clear();
    Project.Scripting.Resources.clear();
    Project.ExternalProcessor.FieldMappings.clear();
    Project.Forms.clear();
    Project.Table.Fields.clear();
    Project.Table.Header.clear();
    // The table columns come from the table fields alone: a reload into the
    // same project would otherwise add each column twice, which fails.
    Project.PageCompilerSettings()->TableColumns->Clear();

    vx::DrevaProjectLoader loader(*this, store, Project, node, DesignMode);
    loader.load_values(properties);
    loader.load_table_fields();
    loader.load_forms();
    // The base configuration keeps the template and the (emptied) resources.
    if (BaseConfigOnly) return true;
    // Done even when no template is wanted, so that a reload does not keep the template of an
    // earlier load.
    Project.Template = TvxDrevaTemplate();
    if (LoadTemplate) loader.load_template();
    loader.load_resources();
    if (ConsoleTools != nullptr)
      ConsoleTools->Log(vxLog_Info, u"project " + Project.Name() + u" successfully loaded", u"localhost", 0,
                        vxLOT_System);
    return true;
  } catch (const std::exception& e) {
    Project.SetActive(false);
    Message = u"loading Dreva project " + Name + u" failed (" + vx::failure_text(e) + u" / " + store.Message + u")";
  } catch (...) {
    Project.SetActive(false);
    Message = u"loading Dreva project " + Name + u" failed (unknown exception / " + store.Message + u")";
  }
  // Reached only after a failure, as both successful paths return inside the try block.
  if (ConsoleTools != nullptr) ConsoleTools->Log(vxLog_Error, Message, u"localhost", 0, vxLOT_System);
  return false;
}

// Loads the active projects and adds those that succeed. A project that fails is left out without
// changing the result; false means that the list itself could not be processed.
bool TvxDrevaTools::LoadProjects(TvxDrevaProjects& Projects, bool LoadTemplate, bool BaseConfigOnly, bool DesignMode) {
  TvxConfigManager store(false, u"", u"vx_configuration");
  store.CacheEnabled = true;
  try {
    TConfigNodes nodes;
    if (!store.GetChildNodes(std::u16string(vx::kDrevaProjectsNode), nodes, true))
      throw Exception(u"loading projects nodes failed (" + store.Message + u")");
    for (const TConfigNode& node : nodes) {
      // A project without an "Active" value counts as active.
      if (!store.GetConfigValue(node.Key, u"Active", Variant(true), false).to_bool()) continue;
      auto project = std::make_shared<TvxDrevaProject>();
      if (LoadProject(node.Name, *project, LoadTemplate, BaseConfigOnly, DesignMode))
        Projects.Add(TvxConfigManager::Convert2VisKey(node.RelKey), std::move(project));
    }
    // LoadProject leaves its failure text in Message. It is cleared here so that a true result
    // does not come with the error of a skipped project, which LoadProject has already logged if a
    // console is attached.
    Message.clear();
    return true;
  } catch (const std::exception& e) {
    Message = u"loading Dreva projects failed (" + vx::failure_text(e) + u" / " + store.Message + u")";
  } catch (...) {
    Message = u"loading Dreva projects failed (unknown exception / " + store.Message + u")";
  }
  if (ConsoleTools != nullptr) ConsoleTools->Log(vxLog_Error, Message, u"localhost", 0, vxLOT_System);
  return false;
}
