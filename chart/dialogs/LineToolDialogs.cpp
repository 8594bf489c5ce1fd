/*
 * Carries settings between plain structs and the controls of the drawing tools' property dialogs.
 * Where a dialog has fixed lists, its OnInitDialog fills them before calling the base class, whose
 * first data exchange selects the stored entries. Spin ranges, captions and visibility are set
 * after that call. DoDataExchange serves both directions: it shows m_settings when the dialog
 * opens, and reads and range-checks the controls when the user accepts. The chart text dialog can
 * also write its settings into the shared text prototype, without waiting for OK.
 */
#include "chart/dialogs/LineToolDialogs.h"

#include "chart/tools/LineStudyFactory.h"
#include "core/util/PrivateFonts.h"
#include "platform/controls/Controls.h"
#include "platform/dialogs/DataExchange.h"
#include "platform/dialogs/MessageBox.h"

#include <string_view>

namespace
{
using namespace line_dialog;

// These ids are common to the Fibonacci and profit line templates, so renumbering a control in one
// template means renumbering it in the other.
constexpr int kAnchorColorId = 1046;
constexpr int kAnchorThicknessId = 1047;
constexpr int kAnchorThicknessSpinId = 1048;
constexpr int kLineThicknessId = 1074;
constexpr int kLineThicknessSpinId = 1075;
constexpr int kExtendId = 1573;
constexpr int kLimitId = 1265;
constexpr int kLimitSpinId = 1267;

// The exchange stores the position of the chosen entry, not its text, so the order of these lists
// is part of the settings' meaning. New entries belong at the end.
constexpr const char* kTextStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
constexpr const char* kPinSizes[] = {"Small", "Medium", "Large"};
constexpr const char* kArrowStyles[] = {"Line Style", "Solid"};
constexpr const char* kLineStyles[] = {"Segment", "Ray", "Extended"};
constexpr const char* kCalculateFor[] = {"Stocks", "Options"};

// Template controls are plain windows until the themed dialog takes them
// over, so lists are filled and spins set through messages.
template <size_t N> void FillList(CWnd* dialog, int id, const char* const (&items)[N])
{
    // A template without this control is passed over silently.
    if (CWnd* combo = dialog->GetDlgItem(id))
        for (const char* item : items)
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
}

// A spin's range bounds only what its arrows can reach. Numbers typed into the edit box are held
// to their range by the DDV checks in DoDataExchange.
void SetSpinRange(CWnd* dialog, int spinId, int lower, int upper)
{
    if (CWnd* spin = dialog->GetDlgItem(spinId))
        spin->SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

// The check directly follows the exchange of its own control, so a refused number is tied to the
// right edit box. The default maximum equals the spin's; only the straight line dialog passes a
// larger one.
void DDX_Thickness(CDataExchange* dx, int id, int& value, int maximum = kMaxThickness)
{
    DDX_Text(dx, id, value);
    DDV_MinMaxInt(dx, value, kMinThickness, maximum);
}

// "Extend" or "Limit to N bars". The limit is checked only when the lines
// are limited: a tool that extends its lines keeps a limit of 0.
void DDX_Extent(CDataExchange* dx, int& extent, int& limitBars)
{
    DDX_Radio(dx, kExtendId, extent);
    DDX_Text(dx, kLimitId, limitBars);
    // The radio has to be exchanged before this test: when saving, extent then holds the choice
    // just made and not the earlier one. With extent 1 a limit of 19 is refused and 20 is
    // accepted.
    if (extent == 1)
        DDV_MinMaxInt(dx, limitBars, kMinLimitBars, kMaxLimitBars);
}

// An empty caption leaves the title that the template gives the dialog.
void SetCaptionOr(CWnd* dialog, const std::string& caption)
{
    if (!caption.empty())
        dialog->SetWindowText(caption.c_str());
}

// Cuts at each line feed and keeps empty lines, so the result has at least one entry: "a\r\nb\n"
// gives "a", "b" and "", and an empty text gives one empty line.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (true)
    {
        const size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        // Dropping the carriage return lets texts with "\r\n" and with bare "\n" give the same
        // lines.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        // The last piece has no line feed after it. It is added before the return, so text after
        // the final break is not lost.
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

// Puts "\r\n" between lines because a Windows multi-line edit box breaks only there; "a" and "b"
// become "a\r\nb", with no break at the end. An empty list gives an empty text, which SplitLines
// turns back into one empty line.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\r\n") + lines[i];
    return text;
}

// Only spaces and tabs count as blank, and a list without lines is blank too.
bool AllBlank(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        if (line.find_first_not_of(" \t") != std::string::npos)
            return false;
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// Chart text

CDlgChartAddText::CDlgChartAddText(CWnd* parent) : CMXThemedChromeDialog(kTemplateId, parent, true) {}

BOOL CDlgChartAddText::OnInitDialog()
{
    FillList(this, kStyleId, kTextStyles);
    FillList(this, kPinSizeId, kPinSizes);
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    SetSpinRange(this, 1839, kMinTextSize, kMaxTextSize);
    // The font box is filled after the base call, since the cast needs a real combo box object and
    // not the template's plain window. The first exchange ran while the list was still empty, so
    // the stored font has to be selected here.
    if (auto* fonts = dynamic_cast<CComboBox*>(GetDlgItem(kFontId)))
    {
        FillFontCombo(fonts);
        fonts->SelectString(-1, m_settings.fontFace.c_str());
    }
    return result;
}

// The settings hold the text as separate lines while the edit box holds one string, so the two
// directions differ for the text and share the remaining fields. Text and font come before the
// size check, so they are already stored if the size is refused.
void CDlgChartAddText::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    if (dx->m_bSaveAndValidate)
    {
        std::string text;
        DDX_Text(dx, kTextId, text);
        m_settings.lines = SplitLines(text);
        DDX_CBString(dx, kFontId, m_settings.fontFace);
    }
    else
    {
        std::string text = JoinLines(m_settings.lines);
        DDX_Text(dx, kTextId, text);
        DDX_CBString(dx, kFontId, m_settings.fontFace);
    }
    DDX_CBIndex(dx, kStyleId, m_settings.style);
    DDX_Text(dx, kSizeId, m_settings.size);
    DDV_MinMaxInt(dx, m_settings.size, kMinTextSize, kMaxTextSize);
    DDX_ColorCombo(dx, kColorId, m_color);
    DDX_ColorComboValue(dx, kColorId, m_settings.color);
    DDX_Check(dx, kPushPinId, m_settings.collapsed);
    DDX_CBIndex(dx, kPinSizeId, m_settings.glyphSize);
}

// Reads the edit box directly, ahead of any exchange, so a blank text keeps the dialog open and
// leaves m_settings untouched.
void CDlgChartAddText::OnOK()
{
    std::string text;
    GetDlgItemText(kTextId, text);
    if (AllBlank(SplitLines(text)))
    {
        MessageBox("Enter some text.", nullptr, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CMXThemedChromeDialog::OnOK();
}

// The two buttons are handled completely here and return TRUE. A change of the text only triggers
// the repaint and still goes on to the base class.
BOOL CDlgChartAddText::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kTextId && code == EN_CHANGE)
        Invalidate(); // the dialog repaints with every change of the text
    else if (id == kSaveAsDefaultId && code == BN_CLICKED)
    {
        OnSaveAsDefault();
        return TRUE;
    }
    else if (id == kFactorySettingsId && code == BN_CLICKED)
    {
        OnFactorySettings();
        return TRUE;
    }
    return CMXThemedChromeDialog::OnCommand(wParam, lParam);
}

void CDlgChartAddText::OnSaveAsDefault()
{
    // A value that fails its check stops here, before the prototype is touched.
    if (!UpdateData(TRUE))
        return;
    LineStudyPrototypes& prototypes = GetLineStudyPrototypes();
    CLineStudy* prototype = prototypes.GetPrototype(line_tool::kText);
    if (prototype == nullptr)
        return;
    // Only the first text segment of the prototype receives the defaults. The typed lines are not
    // copied, so the wording of this one text does not become a default.
    for (int i = 0; i < prototype->SegmentCount(); ++i)
    {
        LineSegment& segment = prototype->Segment(i);
        if (segment.kind != LineSegment::kText)
            continue;
        // Has to come before the dereference below, which needs the segment's text record to
        // exist.
        segment.EnsureExtra();
        LineText& defaults = *segment.text;
        defaults.size = m_settings.size;
        defaults.color = m_settings.color;
        defaults.collapsed = m_settings.collapsed;
        defaults.glyphSize = m_settings.glyphSize;
        defaults.fontFace = m_settings.fontFace;
        defaults.style = m_settings.style;
        // Marks the prototypes as changed; nothing is written to a store here.
        prototypes.defaultsChanged = true;
        return;
    }
}

void CDlgChartAddText::OnFactorySettings()
{
    // Takes over what has been typed so far, because the UpdateData(FALSE) at the end rewrites the
    // text box from m_settings. The result can be ignored: a size that fails its check is replaced
    // by the factory size anyway.
    UpdateData(TRUE);
    const LineText factory;
    m_settings.color = factory.color;
    m_settings.collapsed = factory.collapsed;
    m_settings.glyphSize = factory.glyphSize;
    m_settings.size = factory.size;
    m_settings.fontFace = factory.fontFace;
    m_settings.style = factory.style;
    UpdateData(FALSE);
}

// ---------------------------------------------------------------------------
// Fibonacci lines

CDlgFibLine::CDlgFibLine(CWnd* parent, std::string caption)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_caption(std::move(caption))
{
}

BOOL CDlgFibLine::OnInitDialog()
{
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    SetCaptionOr(this, m_caption);
    SetSpinRange(this, kAnchorThicknessSpinId, kMinThickness, kMaxThickness);
    SetSpinRange(this, kLineThicknessSpinId, kMinThickness, kMaxThickness);
    SetSpinRange(this, kLimitSpinId, kMinLimitBars, kMaxLimitBars);
    return result;
}

void CDlgFibLine::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_ColorCombo(dx, kAnchorColorId, m_anchorColor);
    DDX_ColorComboValue(dx, kAnchorColorId, m_settings.anchorColor);
    DDX_Thickness(dx, kAnchorThicknessId, m_settings.anchorThickness);
    // Row i of the ids, levels[i] and m_levelColors[i] belong together, so the three arrays must
    // keep the same length. For i = 1 the row is show 1038, percent 1039, colour 1126 and show
    // price 1040.
    for (size_t i = 0; i < kLevelIds.size(); ++i)
    {
        FibLevelSetting& level = m_settings.levels[i];
        DDX_Check(dx, kLevelIds[i][0], level.show);
        DDX_Text(dx, kLevelIds[i][1], level.percent);
        // Negative percentages are allowed, and a level is checked even when it is not shown.
        DDV_MinMaxDouble(dx, level.percent, -kMaxLevelPercent, kMaxLevelPercent);
        DDX_ColorCombo(dx, kLevelIds[i][2], m_levelColors[i]);
        DDX_ColorComboValue(dx, kLevelIds[i][2], level.color);
        DDX_Check(dx, kLevelIds[i][3], level.showPrice);
    }
    DDX_Thickness(dx, kLineThicknessId, m_settings.lineThickness);
    DDX_Extent(dx, m_settings.extent, m_settings.limitBars);
}

// ---------------------------------------------------------------------------
// Straight lines

CDlgLineStudyType::CDlgLineStudyType(bool styleEditable, CWnd* parent)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_styleEditable(styleEditable)
{
}

BOOL CDlgLineStudyType::OnInitDialog()
{
    FillList(this, kArrowStyleId, kArrowStyles);
    FillList(this, kStyleId, kLineStyles);
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    // The arrows stop at 100, while a typed thickness may go up to 1000, as the exchange below
    // allows.
    SetSpinRange(this, 1048, kMinThickness, kMaxThickness);
    if (!m_styleEditable)
        for (int id : {kStyleLabelId, kStyleId})
            if (CWnd* control = GetDlgItem(id))
                control->ShowWindow(SW_HIDE);
    // Selecting an entry from code sends no CBN_SELCHANGE, so the caption and arrow controls have
    // to be brought in line with the stored style once by hand.
    FollowStyle(m_settings.style);
    return result;
}

void CDlgLineStudyType::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_ColorCombo(dx, 1240, m_positive);
    DDX_ColorComboValue(dx, 1240, m_settings.positiveColor);
    DDX_ColorCombo(dx, 1241, m_negative);
    DDX_ColorComboValue(dx, 1241, m_settings.negativeColor);
    DDX_Check(dx, 2142, m_settings.singleColor);
    DDX_Thickness(dx, kThicknessId, m_settings.thickness, kMaxTypedLineThickness);
    DDX_Check(dx, 1871, m_settings.lock);
    DDX_Check(dx, kDrawArrowId, m_settings.drawArrow);
    DDX_CBIndex(dx, kArrowStyleId, m_settings.arrowStyle);
    // A line whose style cannot change keeps it (the speed-resistance line's -1).
    if (m_styleEditable)
        DDX_CBIndex(dx, kStyleId, m_settings.style);
}

BOOL CDlgLineStudyType::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Uses the list's current entry, not m_settings.style, which keeps its old value until the
    // next saving exchange.
    if (m_styleEditable && LOWORD(wParam) == kStyleId && HIWORD(wParam) == CBN_SELCHANGE)
        if (CWnd* styles = GetDlgItem(kStyleId))
            FollowStyle(static_cast<int>(styles->SendMessage(CB_GETCURSEL)));
    return CMXThemedChromeDialog::OnCommand(wParam, lParam);
}

// Styles outside -1 to 2 leave the caption as it is. The arrow controls appear only for style 0;
// for a ray they are hidden, but their values are still exchanged and so survive a change of
// style.
void CDlgLineStudyType::FollowStyle(int style)
{
    static constexpr const char* kCaptions[] = {"Trend Line", "Ray", "Extended"};
    if (style == -1)
        SetWindowText("Speed and Resistance Line");
    else if (style >= 0 && style < 3)
        SetWindowText(kCaptions[style]);
    const int show = style == 0 ? SW_SHOW : SW_HIDE;
    for (int id : {kDrawArrowId, kArrowStyleId})
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(show);
}

// ---------------------------------------------------------------------------
// Profit line

CDlgProfitLine::CDlgProfitLine(CWnd* parent, std::string caption)
    : CMXThemedChromeDialog(kTemplateId, parent, true), m_caption(std::move(caption))
{
}

BOOL CDlgProfitLine::OnInitDialog()
{
    // Must precede the base call, or the stored choice would have no entry to select.
    FillList(this, kCalculateForId, kCalculateFor);
    const BOOL result = CMXThemedChromeDialog::OnInitDialog();
    SetCaptionOr(this, m_caption);
    SetSpinRange(this, 1018, 1, kMaxQuantity);
    SetSpinRange(this, kLineThicknessSpinId, kMinThickness, kMaxThickness);
    SetSpinRange(this, kLimitSpinId, kMinLimitBars, kMaxLimitBars);
    SetSpinRange(this, kAnchorThicknessSpinId, kMinThickness, kMaxThickness);
    // The box shows the stored choice (the exchange selected it): opening on
    // "Stocks" every time would turn an options line's defaults back to stocks.
    return result;
}

void CDlgProfitLine::DoDataExchange(CDataExchange* dx)
{
    CMXThemedChromeDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, kCalculateForId, m_settings.calculateFor);
    DDX_Text(dx, kQuantityId, m_settings.quantity);
    // Typed past the spin's range, a quantity of 0 or less would turn the amount shown around.
    DDV_MinMaxInt(dx, m_settings.quantity, 1, kMaxQuantity);
    DDX_ColorCombo(dx, 1125, m_positive);
    DDX_ColorComboValue(dx, 1125, m_settings.positiveColor);
    DDX_ColorCombo(dx, 1126, m_negative);
    DDX_ColorComboValue(dx, 1126, m_settings.negativeColor);
    DDX_Check(dx, 1037, m_settings.showPrice);
    DDX_Thickness(dx, kLineThicknessId, m_settings.lineThickness);
    DDX_Extent(dx, m_settings.extent, m_settings.limitBars);
    DDX_ColorCombo(dx, kAnchorColorId, m_anchorColor);
    DDX_ColorComboValue(dx, kAnchorColorId, m_settings.anchorColor);
    DDX_Thickness(dx, kAnchorThicknessId, m_settings.anchorThickness);
}
