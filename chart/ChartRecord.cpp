// The chart's record inside pages and templates, the template commands, the
// price lines pasted from another chart and the symbol text dropped on it.

#include "chart/ChartPane.h"

#include "core/data/CompoundSymbol.h"
#include "core/data/DataSet.h"
#include "core/data/SymbolHistory.h"
#include "core/store/FlexiStore.h"
#include "core/util/JsonAccess.h"
#include "core/util/UserFolder.h"
#include "platform/dialogs/CommonDialogs.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/system/Clipboard.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <mutex>

namespace
{
// When set, this replaces the file dialog in PromptTemplateFile, for loading and saving alike and
// for every chart in the process.
ChartTemplatePrompt g_templatePrompt;

// A template is a few kilobytes; anything far larger is not one.
constexpr std::int64_t kMaxTemplateBytes = 16 << 20;

std::string UserFile(const char* name)
{
    return (std::filesystem::path(GetUserFolder()) / name).string();
}

// Writes path only when the user confirms a name, so a cancelled dialog leaves the caller's string
// as it was. A file must already exist to be loaded, while saving asks before it overwrites one.
// The "kcl" extension is added when the user types a name without one.
bool PromptTemplateFile(bool save, std::string& path, CWnd* owner)
{
    if (g_templatePrompt)
        return g_templatePrompt(save, path, owner);
    CFileDialog dialog(save ? FALSE : TRUE, "kcl", nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST |
                           (save ? 0 : OFN_FILEMUSTEXIST),
                       "Chart Template(*.kcl)|*.kcl||", owner);
    dialog.m_ofn.lpstrInitialDir = GetUserFolder();
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return !path.empty();
}

// The record 100 that starts a template file; false when the file holds
// something else first.
bool ReadRecordVersion(CFlexiStore& store)
{
    const FlexiRecord* first = store.ReadNext();
    if (first == nullptr || first->tag != kTagRecordVersion || first->kind != CFlexiStore::kindInt)
        return false;
    // The version goes on the store before Load runs, so that it is known while the records that
    // follow are read.
    store.formatVersion = first->GetInt();
    return true;
}

// Restores the store's template flags however the save ends.
struct TemplateModeScope
{
    TemplateModeScope(CFlexiStore& s, bool on) : store(s), previous(s.templateMode)
    {
        store.templateMode = on;
    }
    ~TemplateModeScope() { store.templateMode = previous; }
    CFlexiStore& store;
    bool previous;
};
} // namespace

void SetChartTemplatePrompt(ChartTemplatePrompt prompt)
{
    g_templatePrompt = std::move(prompt);
}

// ---------------------------------------------------------------------------
// The record

void CChartPane::Save(CFlexiStore& store, bool templateMode)
{
    // The record is one outer group that holds the chart's own data, followed by an inner group
    // for the panes. Load opens its groups in the same order, so a change to the nesting here has
    // to be made there too.
    TemplateModeScope scope(store, templateMode);
    store.BeginGroup();
    m_chart.Save(store, templateMode ? 1 : 0, store.defaultTemplate);
    store.BeginGroup();
    SavePanes(store);
    store.EndGroup();
    store.EndGroup();
}

// Returns true only when the chart's group was present, the panes were read and the store reports
// no error. What was read up to a failure stays in the chart.
bool CChartPane::Load(CFlexiStore& store, bool finish, bool templateMode)
{
    TemplateModeScope scope(store, templateMode);
    store.BeginGroup();
    // Asked straight after the first BeginGroup, because the answer has to concern the chart's
    // group and not the pane group opened below.
    const bool chartFound = store.GetMissingLevels() == 0;
    m_chart.Load(store);
    store.BeginGroup();
    const bool panesRead = LoadPanes(store);
    store.EndGroup();
    store.EndGroup();
    const bool ok = chartFound && panesRead && !store.HasError();
    // Runs for a bad record as well, so the Data Window and the listeners follow whatever settings
    // the chart now holds.
    FinishLoad(finish);
    return ok;
}

void CChartPane::SavePanes(CFlexiStore& store)
{
    store.WriteInt(kTagPaneCount, 0);
}

bool CChartPane::LoadPanes(CFlexiStore&)
{
    return true;
}

// Brings the rest of the program in line with a freshly read chart. With finish false, as
// templates use it, the symbol is neither selected nor added to the history.
void CChartPane::FinishLoad(bool finish)
{
    {
        // The lock covers only the two clears. It is released before the window, symbol and signal
        // calls below, which reach into other code.
        std::lock_guard guard(m_chart);
        m_segmentRefresh.clear();
        m_segmentRefresh2.clear();
    }
    // The record says whether the Data Window shows; it goes where the user
    // left it, else to the top left of the data area.
    if (m_dataWindow != nullptr && m_dataWindow->GetSafeHwnd() != nullptr)
        ShowDataWindow(m_chart.dataWindow != 0);
    if (finish && !m_chart.symbol.empty())
    {
        if (SymbolHistory* history = SymbolHistory::Instance())
            history->Add(m_chart.symbol);
        SetSymbol(m_chart.symbol, 0, m_chart.interval, 0, 1);
    }
    // Comes last, so that listeners such as the page find the Data Window and the symbol already
    // settled.
    m_chart.EmitSettingsLoaded();
}

// ---------------------------------------------------------------------------
// Templates

CChartPane::TemplateRead CChartPane::ReadTemplateFile(const std::string& path)
{
    // Three outcomes matter to callers. With notOpened the chart is untouched, with damaged it may
    // have been cleared and partly filled, and with loaded it is complete.
    CFlexiStore store;
    std::error_code error;
    // The error_code overload reports a missing file through error instead of throwing. Error is
    // tested before size, since size means nothing after a failure.
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > static_cast<std::uintmax_t>(kMaxTemplateBytes) ||
        !store.Open(path, CFlexiStore::modeRead))
        return TemplateRead::notOpened;
    // Starts as damaged, so a wrong first record or a failed Load needs no assignment of its own.
    TemplateRead result = TemplateRead::damaged;
    try
    {
        if (ReadRecordVersion(store))
        {
            // The chart is cleared only once the version record has been recognised. A file of
            // another kind therefore does not wipe the current studies and settings.
            HideDataWindowWindow();
            ClearForTemplate();
            if (Load(store, false, true))
                result = TemplateRead::loaded;
        }
    }
    catch (const CStoreFileException&)
    {
        result = TemplateRead::damaged;
    }
    // Reached on success, failure and exception alike; the store was opened only for reading, so
    // there is nothing to commit.
    store.Abort();
    return result;
}

// Unlike the menu command, this changes the chart even when the file cannot be opened: it resets
// to defaults and still runs AfterTemplate, so the screen matches the state.
bool CChartPane::LoadTemplate(const std::string& path)
{
    const TemplateRead result = ReadTemplateFile(path);
    if (result == TemplateRead::notOpened)
    {
        // Nothing usable: the chart starts from its defaults so that the
        // caller can fall back to another template.
        m_chart.ResetToDefaults();
        HideDataWindowWindow();
        ClearForTemplate();
    }
    AfterTemplate();
    // A damaged template reports failure too, so that the default load
    // falls back to the factory template.
    return result == TemplateRead::loaded;
}

// Tries the user's own default first, then the factory template. If the factory file cannot be
// opened either, LoadTemplate leaves the chart at its built-in defaults and the result is false.
bool CChartPane::LoadDefaultTemplate()
{
    const std::string path = UserFile(kChartTemplateFile);
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && LoadTemplate(path))
        return true;
    return LoadTemplate(UserFile(kFactoryChartTemplateFile));
}

bool CChartPane::SaveTemplate(const std::string& path, bool defaultTemplate)
{
    CFlexiStore store;
    if (!store.Open(path, CFlexiStore::modeWrite))
        return false;
    try
    {
        // Must be set before Save, which hands this flag on to the chart's record.
        store.defaultTemplate = defaultTemplate;
        // Has to be the first record in the file, because ReadRecordVersion rejects a template
        // that starts with anything else.
        store.WriteInt(kTagRecordVersion, kChartRecordVersion);
        Save(store, true);
        // Close stays inside the try block, so a store exception while finishing the file also
        // leads to Abort and a false result.
        store.Close();
        return true;
    }
    catch (const CStoreFileException&)
    {
        store.Abort();
        return false;
    }
}

void CChartPane::OnLoadTemplate()
{
    std::string path;
    if (!PromptTemplateFile(false, path, this))
        return;
    // A file that cannot be opened leaves the chart as it was. A damaged one still needs the
    // refresh, because the chart may already have been cleared.
    if (ReadTemplateFile(path) != TemplateRead::notOpened)
        AfterTemplate();
}

void CChartPane::OnSaveTemplate()
{
    std::string path;
    if (PromptTemplateFile(true, path, this))
        SaveTemplate(path, false);
}

void CChartPane::OnSaveDefaultTemplate()
{
    // Writes the file that LoadDefaultTemplate looks for first, so this template takes precedence
    // over the factory one from then on.
    SaveTemplate(UserFile(kChartTemplateFile), true);
}

void CChartPane::OnLoadFactoryTemplate()
{
    LoadTemplate(UserFile(kFactoryChartTemplateFile));
}

// Shared last step of every template load. The window checks let it run for a chart whose windows
// have not been created yet.
void CChartPane::AfterTemplate()
{
    m_chart.EmitChanged();
    OnDataSetLoaded();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    if (m_dataWindow != nullptr && m_dataWindow->GetSafeHwnd() != nullptr && m_dataWindow->IsWindowVisible())
        m_dataWindow->Invalidate(FALSE);
}

void CChartPane::HideDataWindowWindow()
{
    // Only the window: the template's record decides whether it shows again.
    if (m_dataWindow != nullptr && m_dataWindow->GetSafeHwnd() != nullptr)
        m_dataWindow->ShowWindow(SW_HIDE);
}

// ---------------------------------------------------------------------------
// Pasted lines

bool ParseChartLines(std::string_view text, ChartLines& out)
{
    Json::Value root;
    if (!ParseOutsideJson(text, root, kMaxChartLinesBytes, 16) || !root.isObject())
        return false;
    if (JsonGetString(root, "type") != "chartLines")
        return false;
    // The output is replaced only after the text has proved to be a chartLines object, so a false
    // result leaves the caller's value unchanged.
    out = ChartLines{};
    out.symbol = JsonGetString(root, "symbol");
    out.source = JsonGetString(root, "source");
    out.removePrevious = JsonGetBool(root, "removePrev");
    const Json::Value& lines = root["lines"];
    // Absent or null lines are still a valid paste without lines; FormatChartLines writes null for
    // that case.
    if (!lines.isArray())
        return true;
    for (const Json::Value& entry : lines)
    {
        // Counts accepted lines, so skipped entries do not use up the limit. Lines past the limit
        // are dropped without failing the paste.
        if (out.lines.size() >= kMaxChartLines)
            break;
        if (!entry.isObject())
            continue;
        const double price = JsonGetDouble(entry, "price");
        // DBL_MIN is treated as "no price", so an entry carrying it is skipped like one with an
        // infinite price.
        if (price == DBL_MIN || !std::isfinite(price))
            continue;
        PastedChartLine line;
        line.price = price;
        // Keeps the low 24 bits: 0xFF112233 becomes 0x112233.
        line.color = static_cast<COLORREF>(JsonGetInt(entry, "color")) & 0x00FFFFFF;
        line.thickness = std::clamp(JsonGetInt(entry, "thickness"), 0, 1000);
        out.lines.push_back(line);
    }
    return true;
}

// Writes the keys of each object in alphabetical order and ends with a newline. ParseChartLines
// reads the same keys back.
std::string FormatChartLines(const ChartLines& lines)
{
    std::string text = "{\"lines\":";
    if (lines.lines.empty())
    {
        text += "null";
    }
    else
    {
        text += '[';
        for (size_t i = 0; i < lines.lines.size(); ++i)
        {
            const PastedChartLine& line = lines.lines[i];
            // 32 characters are enough for 16 significant digits plus sign, point and exponent:
            // -1.234567890123456e-100 takes 23. to_chars ignores the locale, so the decimal
            // separator is a point, as JSON requires.
            char price[32];
            const auto done =
                std::to_chars(price, price + sizeof(price), line.price, std::chars_format::general, 16);
            if (i > 0)
                text += ',';
            text += "{\"color\":" + std::to_string(static_cast<std::uint32_t>(line.color));
            text += ",\"price\":" + std::string(price, done.ptr);
            text += ",\"thickness\":" + std::to_string(line.thickness) + '}';
        }
        text += ']';
    }
    text += ",\"removePrev\":";
    text += lines.removePrevious ? "true" : "false";
    // valueToQuotedString adds the quotes and escapes the content, so a quote inside the source
    // cannot end the string early.
    text += ",\"source\":" + Json::valueToQuotedString(lines.source.c_str());
    text += ",\"symbol\":" + Json::valueToQuotedString(lines.symbol.c_str());
    text += ",\"type\":\"chartLines\"}\n";
    return text;
}

bool CChartPane::OnPaste()
{
    const std::string text = GetClipboardText(kMaxChartLinesBytes);
    if (text.empty())
        return false;
    ChartLines lines;
    if (!ParseChartLines(text, lines))
        return false;
    return PasteChartLines(lines);
}

bool CChartPane::PasteChartLines(const ChartLines& lines)
{
    CDataSet* set = m_chart.GetDataSet();
    if (set == nullptr)
        return false;
    // The lock is held just long enough to copy the count and the symbol, and is gone before the
    // message box can block.
    m_chart.LockData();
    const int count = set->GetCount();
    const std::string symbol = set->GetSymbol();
    m_chart.UnlockData();
    if (count <= 0)
        return false;
    if (lines.symbol != symbol)
    {
        AfxMessageBox("Symbols Don't Match.\nLines can not be pasted.", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Earlier lines are removed only when the paste both asks for it and names its source, as the
    // source is what identifies them.
    if (!lines.source.empty() && lines.removePrevious)
        RemovePastedLines(lines.source);
    bool added = false;
    // The call stands left of ||, so it runs for each line even after one has been added. The last
    // argument is the index of the newest bar: 250 bars give 249.
    for (const PastedChartLine& line : lines.lines)
        added = AddPastedLine(line, lines.source, count - 1) || added;
    m_chart.EmitChanged();
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
    return added;
}

void CChartPane::RemovePastedLines(const std::string&) {}

bool CChartPane::AddPastedLine(const PastedChartLine&, const std::string&, int)
{
    return false;
}

// ---------------------------------------------------------------------------
// Dropped symbols

std::string SymbolFromDroppedText(const std::string& text)
{
    // Only the text before the first tab counts, and without a tab the whole text does. " abc
    // \t12.5" is cut to " abc ", raised to " ABC " and trimmed to "ABC" before normalizing.
    std::string symbol = text.substr(0, text.find('\t'));
    std::transform(symbol.begin(), symbol.end(), symbol.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const auto first = symbol.find_first_not_of(" \r\n\v\f");
    if (first == std::string::npos)
        return {};
    symbol = symbol.substr(first, symbol.find_last_not_of(" \r\n\v\f") - first + 1);
    return NormalizeCompoundSymbol(symbol);
}

// TRUE means the drop was taken, not that the symbol changed: text over 1024 bytes or without a
// usable symbol is swallowed. The callback runs only after SetSymbol has accepted the symbol.
BOOL CChartPane::OnDropText(const CDropData& data, DROPEFFECT effect)
{
    if (effect != DROPEFFECT_COPY || !data.HasText())
        return FALSE;
    // A symbol is short; a long drop is not one.
    if (data.text.size() <= 1024)
    {
        const std::string symbol = SymbolFromDroppedText(data.text);
        if (!symbol.empty() && SetSymbol(symbol, 0, m_chart.interval, 0, 1) && m_chart.symbolChosenCallback)
            m_chart.symbolChosenCallback();
    }
    return TRUE;
}

namespace
{
// Offers a copy for anything that carries text, which is the one effect OnDropText accepts. The
// pane owns this object through m_dropTarget, so the reference does not outlive it.
class CChartDropTarget : public CDropTarget
{
public:
    explicit CChartDropTarget(CChartPane& pane) : m_pane(pane) {}
    DROPEFFECT OnDragEnter(CWnd*, const CDropData& data, DWORD, CPoint) override
    {
        return data.HasText() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd*, const CDropData& data, DWORD, CPoint) override
    {
        return data.HasText() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    BOOL OnDrop(CWnd*, const CDropData& data, DROPEFFECT effect, CPoint) override
    {
        return m_pane.OnDropText(data, effect);
    }

private:
    CChartPane& m_pane;
};
} // namespace

void CChartPane::RegisterDropTarget()
{
    m_dropTarget = std::make_unique<CChartDropTarget>(*this);
    m_dropTarget->Register(this);
}

void CChartPane::RevokeDropTarget()
{
    // Ends the registration but keeps the object until the pane goes or registers again. Does
    // nothing if no target was ever registered.
    if (m_dropTarget)
        m_dropTarget->Revoke();
}
