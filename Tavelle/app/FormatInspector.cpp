/*
 * Builds the formatting side panel once and then redraws it from whatever inputs the host hands
 * in. User actions become style changes or host callbacks; the panel does not edit the style
 * itself, and a control shows a new state once setInputs brings it. Font name, number format code,
 * column width and row height work differently: their text is backed by drafts, which setInputs
 * carries from the old inputs to the new ones. The handlers listen to signals that the setters
 * used for redrawing do not emit, so a redraw sends no style change back to the host.
 */
#include "Tavelle/app/FormatInspector.h"

#include "Tavelle/app/CaptionLabel.h"
#include "Tavelle/app/ExcelColorPicker.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace tavelle {
namespace {

QString inspectorText(const char *text) {
    return QCoreApplication::translate("FormatInspector", text);
}

// The view need not end in a null character, which translate relies on, so it is copied into a
// string that lives until the call returns.
QString inspectorText(std::string_view text) {
    return QCoreApplication::translate("FormatInspector", std::string(text).c_str());
}

/// A stepper whose text and steps come from the panel, which redraws it from the window's new
/// style; it keeps no value of its own. Typed text goes to `type` on Return; Escape and leaving
/// the field show the style's value again.
class StepperBox : public QAbstractSpinBox {
public:
    // The three callbacks are asked anew each time, so they must read the current style when
    // called and not a value captured at construction.
    StepperBox(std::function<bool(int)> canStep, std::function<void(int)> step,
               std::function<void(const QString &)> type, QWidget *parent)
        : QAbstractSpinBox(parent)
        , m_canStep(std::move(canStep))
        , m_step(std::move(step))
        , m_type(std::move(type)) {
        setAlignment(Qt::AlignRight);
        // textEdited fires for the user's edits but not for setText, so showText can write the
        // field without setting the typing flag.
        QObject::connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_typing = true; });
    }

    /// Shown at once unless the user is typing: a redraw of the window never eats typed text.
    void showText(const QString &text) {
        // Stored even while the user is typing, so that Escape or leaving the field brings back
        // the newest value and not the one from when typing began.
        m_shown = text;
        if (m_typing)
            return;
        lineEdit()->setText(text);
        // Needed even when the text is the same: the arrows take their enabled state from
        // stepEnabled when the box is painted, and that may have changed with the style.
        update();
    }

    void stepBy(int steps) override {
        // Typed text is dropped first. Otherwise the typing flag would keep the redraw that
        // follows the step from showing the new value.
        showShown();
        // stepEnabled tests a single step either way, but Page Up asks for ten at once, so the
        // full distance is checked again here.
        if (m_canStep(steps))
            m_step(steps);
    }

protected:
    StepEnabled stepEnabled() const override {
        StepEnabled enabled = StepNone;
        if (m_canStep(1))
            enabled |= StepUpEnabled;
        if (m_canStep(-1))
            enabled |= StepDownEnabled;
        return enabled;
    }

    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Text and flag are both read before showShown, which overwrites the one and clears
            // the other.
            const QString typed = lineEdit()->text();
            const bool typing = m_typing;
            // Shown before the change is handed on: the change redraws the new value.
            showShown();
            // Return on an untouched field sends nothing, so the style does not get a change that
            // only repeats the shown value.
            if (typing)
                m_type(typed);
            event->accept();
            return;
        }
        // Escape is taken only while there is typed text to drop; otherwise it goes on to the base
        // class like other keys.
        if (event->key() == Qt::Key_Escape && m_typing) {
            showShown();
            event->accept();
            return;
        }
        QAbstractSpinBox::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override {
        // Unlike Return, leaving the field does not hand the typed text on; it is discarded before
        // the base class handles the loss of focus.
        showShown();
        QAbstractSpinBox::focusOutEvent(event);
    }

private:
    void showShown() {
        // The flag has to be cleared first, since showText leaves the field alone while it is set.
        m_typing = false;
        showText(m_shown);
    }

    std::function<bool(int)> m_canStep;
    std::function<void(int)> m_step;
    std::function<void(const QString &)> m_type;
    QString m_shown;
    bool m_typing = false;
};

QLabel *noteLabel(const QString &text, QWidget *parent) {
    QLabel *label = captionLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The title is translated but the object name is not, so the name stays the same in each language
// and can be used to find the box.
QGroupBox *section(const char *title, const char *name, QWidget *parent) {
    auto *box = new QGroupBox(inspectorText(title), parent);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

QPushButton *button(const char *title, const char *name, QWidget *parent) {
    auto *pushButton = new QPushButton(inspectorText(title), parent);
    pushButton->setObjectName(QString::fromUtf8(name));
    return pushButton;
}

QLineEdit *sizeField(const char *label, const char *name, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromUtf8(name));
    field->setAccessibleName(inspectorText(label));
    field->setFixedWidth(65);
    field->setAlignment(Qt::AlignRight);
    return field;
}

/// A font style button: its symbol in the accent colour while the attribute is on, else in the
/// secondary colour.
QToolButton *styleButton(const char *title, const char *name, const QString &glyph,
                         void (*shape)(QFont &), QWidget *parent) {
    auto *toolButton = new QToolButton(parent);
    toolButton->setObjectName(QString::fromUtf8(name));
    toolButton->setText(glyph);
    toolButton->setAccessibleName(inspectorText(title));
    toolButton->setToolTip(inspectorText(title));
    // All three style buttons get this policy, so they share the width of their row.
    toolButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The shape is applied to a copy of the button's own font, so family and size stay as they
    // were and only the attribute that the button stands for is added.
    QFont font = toolButton->font();
    shape(font);
    toolButton->setFont(font);
    return toolButton;
}

void showOn(QToolButton &toolButton, bool on) {
    toolButton.setProperty("on", on);
    QPalette palette = toolButton.palette();
    // The two colours are looked up in the parent's palette, while the button's own palette has
    // just its ButtonText replaced. Calling this again with the other state therefore swaps the
    // colour cleanly.
    const QPalette base = toolButton.parentWidget()->palette();
    palette.setColor(QPalette::ButtonText,
                     on ? base.color(QPalette::Highlight) : base.color(QPalette::PlaceholderText));
    toolButton.setPalette(palette);
}

struct HorizontalOption {
    const char *title;
    zedaridev::Alignment::Horizontal value;
};
constexpr std::array<HorizontalOption, 4> horizontalOptions = {{
    {"Automatic", zedaridev::Alignment::Horizontal::general},
    {"Left", zedaridev::Alignment::Horizontal::left},
    {"Center", zedaridev::Alignment::Horizontal::center},
    {"Right", zedaridev::Alignment::Horizontal::right},
}};

struct VerticalOption {
    const char *title;
    zedaridev::Alignment::Vertical value;
};
constexpr std::array<VerticalOption, 3> verticalOptions = {{
    {"Top", zedaridev::Alignment::Vertical::top},
    {"Middle", zedaridev::Alignment::Vertical::center},
    {"Bottom", zedaridev::Alignment::Vertical::bottom},
}};

/// A menu picker over `options`; choosing one hands its value to `choose`.
template <typename Option, std::size_t count, typename Choose>
QComboBox *optionPicker(const std::array<Option, count> &options, const char *name, QWidget *parent,
                        Choose choose) {
    // Parent, item order and option order belong together: item n shows options[n], which both the
    // handler below and optionIndex depend on.
    auto *picker = new QComboBox(parent);
    picker->setObjectName(QString::fromUtf8(name));
    for (const Option &option : options)
        picker->addItem(inspectorText(option.title));
    // The handler keeps a reference to `options`, so the array must outlive the picker; the tables
    // above are namespace constants and do. activated fires for the user's choice and not for
    // setCurrentIndex, so a redraw does not call `choose`.
    QObject::connect(picker, &QComboBox::activated, picker, [&options, choose](int index) {
        choose(options[static_cast<std::size_t>(index)].value);
    });
    return picker;
}

/// A control that the wheel steps: a picker or a stepper.
bool isWheelControl(const QWidget *widget) {
    return qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QAbstractSpinBox *>(widget);
}

/// The index of the option showing `value`; -1 (nothing shown) for a value without an option.
template <typename Option, std::size_t count, typename Value>
int optionIndex(const std::array<Option, count> &options, Value value) {
    // The position in the table is the item's index in the picker: Vertical::center is the second
    // entry of verticalOptions and gives 1.
    for (std::size_t index = 0; index < count; ++index)
        if (options[index].value == value)
            return static_cast<int>(index);
    return -1;
}

} // namespace

// The panel's state and its controls. The control pointers do not own anything: each widget
// belongs to its Qt parent. They are null until the constructor reaches them, which matters to
// code that can run earlier, such as changeEvent.
struct FormatInspector::Parts {
    // What the host last handed in, apart from the scope, which the Apply To picker also changes.
    // Callbacks read it through `d` when they run, so they see the current style.
    Inputs inputs;
    // The text and sizes being edited, kept apart from the inputs so that a redraw does not have
    // to discard them.
    InspectorDrafts drafts;

    QComboBox *scope = nullptr;
    QLabel *selectedTextNote = nullptr;
    QLabel *scopeNote = nullptr;
    QGroupBox *selectionSection = nullptr;
    QLabel *range = nullptr;
    QLabel *value = nullptr;

    QGroupBox *fontSection = nullptr;
    QFormLayout *fontForm = nullptr;
    QLineEdit *fontName = nullptr;
    StepperBox *size = nullptr;
    QToolButton *bold = nullptr;
    QToolButton *italic = nullptr;
    QToolButton *underline = nullptr;
    ExcelColorPicker *textColor = nullptr;
    ExcelColorPicker *fillColor = nullptr;
    QPushButton *clearFill = nullptr;

    QGroupBox *alignmentSection = nullptr;
    QComboBox *horizontal = nullptr;
    QComboBox *vertical = nullptr;
    QCheckBox *wrapText = nullptr;
    QCheckBox *shrinkToFit = nullptr;
    StepperBox *rotation = nullptr;

    QGroupBox *numberFormatSection = nullptr;
    QLineEdit *formatCode = nullptr;

    QGroupBox *bordersSection = nullptr;

    QGroupBox *dimensionsSection = nullptr;
    QLineEdit *width = nullptr;
    QLineEdit *height = nullptr;

    QGroupBox *pageSetupSection = nullptr;
    QCheckBox *landscape = nullptr;

    void apply(StyleChange change) const {
        // The host may leave the callback unset; the change is then dropped.
        if (inputs.apply)
            inputs.apply(std::move(change));
    }

    InspectorDraftSources draftSources() const {
        // Filled by position, so the order here must match the members of InspectorDraftSources.
        return {inputs.scope, inputs.style, inputs.selection, inputs.columnWidth, inputs.rowHeight};
    }
};

FormatInspector::FormatInspector(Inputs inputs, QWidget *parent)
    : QScrollArea(parent)
    , d(std::make_unique<Parts>()) {
    d->inputs = std::move(inputs);
    // Drafts must exist before the first setInputs call at the end of the constructor, which
    // compares them with their earlier state.
    d->drafts = InspectorDrafts::initial(d->draftSources());
    setObjectName(QStringLiteral("format-inspector"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(10);

    // Apply To and the notes.
    auto *scopeRow = new QFormLayout();
    d->scope = new QComboBox(content);
    d->scope->setObjectName(QStringLiteral("apply-to"));
    // Each item carries its scope as data, which the handler reads back. setInputs, however, uses
    // the scope's number as the item index, so allInspectorScopes has to list the scopes in the
    // order of their values, starting at zero.
    for (const InspectorScope scope : allInspectorScopes)
        d->scope->addItem(inspectorText(toString(scope)), static_cast<int>(scope));
    QObject::connect(d->scope, &QComboBox::activated, this, [this](int index) {
        const auto scope = static_cast<InspectorScope>(d->scope->itemData(index).toInt());
        // activated also fires when the user picks the entry already shown; that is no change and
        // the host does not hear of it.
        if (scope == d->inputs.scope)
            return;
        Inputs next = d->inputs;
        next.scope = scope;
        // The panel switches its own sections first and tells the host afterwards, so the new
        // scope shows even if the host does not send inputs in reply.
        setInputs(std::move(next));
        if (d->inputs.setScope)
            d->inputs.setScope(scope);
    });
    scopeRow->addRow(inspectorText("Apply To"), d->scope);
    column->addLayout(scopeRow);
    d->selectedTextNote = noteLabel(
        inspectorText("Text is selected. Choose Selected Text to format only those characters."),
        content);
    d->selectedTextNote->setObjectName(QStringLiteral("selected-text-note"));
    column->addWidget(d->selectedTextNote);
    d->scopeNote = noteLabel(QString(), content);
    d->scopeNote->setObjectName(QStringLiteral("scope-note"));
    column->addWidget(d->scopeNote);

    // Selection.
    d->selectionSection = section("Selection", "selection-section", content);
    auto *selectionForm = new QFormLayout(d->selectionSection);
    d->range = new QLabel(d->selectionSection);
    d->range->setObjectName(QStringLiteral("selection-range"));
    // Plain text keeps cell contents or names that look like markup from being rendered as rich
    // text; the value label does the same.
    d->range->setTextFormat(Qt::PlainText);
    d->value = new QLabel(d->selectionSection);
    d->value->setObjectName(QStringLiteral("selection-value"));
    d->value->setTextFormat(Qt::PlainText);
    selectionForm->addRow(inspectorText("Range"), d->range);
    selectionForm->addRow(inspectorText("Value"), d->value);
    column->addWidget(d->selectionSection);

    // Font.
    d->fontSection = section("Font", "font-section", content);
    d->fontForm = new QFormLayout(d->fontSection);
    d->fontName = new QLineEdit(d->fontSection);
    d->fontName->setObjectName(QStringLiteral("font-name"));
    d->fontName->setPlaceholderText(inspectorText("Font name"));
    d->fontName->setAccessibleName(inspectorText("Font name"));
    // Each edit goes to the draft at once, but the style changes only on Return. Because the draft
    // always matches the typed text, setInputs can tell whether the field needs rewriting.
    QObject::connect(d->fontName, &QLineEdit::textEdited, this,
                     [this](const QString &text) { d->drafts.fontName = text.toStdString(); });
    QObject::connect(d->fontName, &QLineEdit::returnPressed, this,
                     [this] { d->apply(FormatChanges::fontName(d->drafts.fontName)); });
    d->fontForm->addRow(d->fontName);
    d->size = new StepperBox(
        [this](int steps) {
            // Asks for the size after the step and looks only at whether there is one. The step
            // callback below makes the same call, so an arrow is enabled exactly when a single
            // step would yield a size.
            return FormatChanges::steppedFontSize(FormatChanges::shownFontSize(d->inputs.style),
                                                  steps)
                .has_value();
        },
        [this](int steps) {
            if (const auto size = FormatChanges::steppedFontSize(
                    FormatChanges::shownFontSize(d->inputs.style), steps))
                d->apply(FormatChanges::fontSize(*size));
        },
        [this](const QString &text) {
            // Text that gives no size sends nothing. The box has already gone back to the style's
            // value by then, so there is nothing to restore.
            if (const auto size = typedFontSize(text, locale()))
                d->apply(FormatChanges::fontSize(*size));
        },
        d->fontSection);
    d->size->setObjectName(QStringLiteral("font-size"));
    d->fontForm->addRow(inspectorText("Size"), d->size);
    auto *styleRow = new QHBoxLayout();
    d->bold = styleButton(
        "Bold", "bold", QStringLiteral("B"), [](QFont &font) { font.setBold(true); },
        d->fontSection);
    d->italic = styleButton(
        "Italic", "italic", QStringLiteral("I"), [](QFont &font) { font.setItalic(true); },
        d->fontSection);
    d->underline = styleButton(
        "Underline", "underline", QStringLiteral("U"), [](QFont &font) { font.setUnderline(true); },
        d->fontSection);
    // The buttons are not checkable and send a toggle without saying which state is wanted; their
    // look changes when setInputs calls showOn with the new style.
    QObject::connect(d->bold, &QToolButton::clicked, this,
                     [this] { d->apply(FormatChanges::toggleBold()); });
    QObject::connect(d->italic, &QToolButton::clicked, this,
                     [this] { d->apply(FormatChanges::toggleItalic()); });
    QObject::connect(d->underline, &QToolButton::clicked, this,
                     [this] { d->apply(FormatChanges::toggleUnderline()); });
    styleRow->addWidget(d->bold);
    styleRow->addWidget(d->italic);
    styleRow->addWidget(d->underline);
    d->fontForm->addRow(styleRow);
    // The picker reports a choice, and none is passed on as well, since it stands for the
    // automatic colour rather than for a cancelled choice.
    d->textColor = new ExcelColorPicker(
        ExcelColorPicker::Kind::text, d->inputs.style.font.color, d->inputs.theme,
        [this](std::optional<zedaridev::Color> color) {
            d->apply(FormatChanges::textColor(std::move(color)));
        },
        d->fontSection);
    d->fontForm->addRow(inspectorText("Text Color"), d->textColor);
    d->fillColor = new ExcelColorPicker(
        ExcelColorPicker::Kind::fill, d->inputs.style.fill.primaryColor(), d->inputs.theme,
        [this](std::optional<zedaridev::Color> color) {
            d->apply(FormatChanges::fillColor(std::move(color)));
        },
        d->fontSection);
    d->fontForm->addRow(inspectorText("Fill Color"), d->fillColor);
    d->clearFill = button("Clear Fill", "clear-fill", d->fontSection);
    QObject::connect(d->clearFill, &QPushButton::clicked, this,
                     [this] { d->apply(FormatChanges::clearFill()); });
    d->fontForm->addRow(d->clearFill);
    column->addWidget(d->fontSection);

    // Alignment.
    d->alignmentSection = section("Alignment", "alignment-section", content);
    auto *alignmentForm = new QFormLayout(d->alignmentSection);
    d->horizontal = optionPicker(horizontalOptions, "horizontal-alignment", d->alignmentSection,
                                 [this](zedaridev::Alignment::Horizontal value) {
                                     d->apply(FormatChanges::horizontalAlignment(value));
                                 });
    alignmentForm->addRow(inspectorText("Horizontal"), d->horizontal);
    d->vertical = optionPicker(verticalOptions, "vertical-alignment", d->alignmentSection,
                               [this](zedaridev::Alignment::Vertical value) {
                                   d->apply(FormatChanges::verticalAlignment(value));
                               });
    alignmentForm->addRow(inspectorText("Vertical"), d->vertical);
    d->wrapText = new QCheckBox(inspectorText("Wrap Text"), d->alignmentSection);
    d->wrapText->setObjectName(QStringLiteral("wrap-text"));
    QObject::connect(d->wrapText, &QCheckBox::clicked, this, [this](bool on) {
        // The checkbox has already flipped itself when clicked arrives. If the host answered with
        // new inputs during apply, the next step shows them; if not, the box returns to the
        // style's old state until setInputs is called. setChecked does not emit clicked, so this
        // does not loop.
        d->apply(FormatChanges::wrapsText(on));
        // What the toggle shows comes from the style alone.
        d->wrapText->setChecked(d->inputs.style.alignment.wrapsText);
    });
    alignmentForm->addRow(d->wrapText);
    d->shrinkToFit = new QCheckBox(inspectorText("Shrink to Fit"), d->alignmentSection);
    d->shrinkToFit->setObjectName(QStringLiteral("shrink-to-fit"));
    QObject::connect(d->shrinkToFit, &QCheckBox::clicked, this, [this](bool on) {
        d->apply(FormatChanges::shrinksToFit(on));
        // Put back to the style's state for the same reason as Wrap Text.
        d->shrinkToFit->setChecked(d->inputs.style.alignment.shrinksToFit);
    });
    alignmentForm->addRow(d->shrinkToFit);
    // Works like the size stepper: both callbacks start from the rotation in the current style,
    // and a step without a result is neither offered nor sent.
    d->rotation = new StepperBox(
        [this](int steps) {
            return FormatChanges::steppedRotation(d->inputs.style.alignment.textRotation, steps)
                .has_value();
        },
        [this](int steps) {
            if (const auto degrees =
                    FormatChanges::steppedRotation(d->inputs.style.alignment.textRotation, steps))
                d->apply(FormatChanges::rotation(*degrees));
        },
        [this](const QString &text) {
            if (const auto degrees = typedRotation(text, locale()))
                d->apply(FormatChanges::rotation(*degrees));
        },
        d->alignmentSection);
    d->rotation->setObjectName(QStringLiteral("rotation"));
    alignmentForm->addRow(inspectorText("Rotation"), d->rotation);
    column->addWidget(d->alignmentSection);

    // Number Format.
    d->numberFormatSection = section("Number Format", "number-format-section", content);
    auto *numberColumn = new QVBoxLayout(d->numberFormatSection);
    auto *presets = new QToolButton(d->numberFormatSection);
    presets->setObjectName(QStringLiteral("number-format-presets"));
    presets->setText(inspectorText("Presets"));
    presets->setPopupMode(QToolButton::InstantPopup);
    auto *presetMenu = new QMenu(presets);
    // The code is captured by value in each action. Choosing a preset applies it directly and
    // leaves the draft alone; the code field is rewritten only if setInputs then changes the
    // draft.
    for (const FormatChanges::NumberFormatPreset &preset : FormatChanges::numberFormatPresets())
        presetMenu->addAction(inspectorText(preset.title), this, [this, code = preset.code] {
            d->apply(FormatChanges::numberFormat(std::string(code)));
        });
    presets->setMenu(presetMenu);
    numberColumn->addWidget(presets, 0, Qt::AlignLeft);
    d->formatCode = new QLineEdit(d->numberFormatSection);
    d->formatCode->setObjectName(QStringLiteral("number-format-code"));
    d->formatCode->setPlaceholderText(inspectorText("Excel format code"));
    d->formatCode->setAccessibleName(inspectorText("Excel format code"));
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Slightly smaller than the panel's font: at 10 points the code is shown at 9.5.
    codeFont.setPointSizeF(font().pointSizeF() * 0.95);
    d->formatCode->setFont(codeFont);
    QObject::connect(d->formatCode, &QLineEdit::textEdited, this,
                     [this](const QString &text) { d->drafts.numberFormat = text.toStdString(); });
    QObject::connect(d->formatCode, &QLineEdit::returnPressed, this,
                     [this] { d->apply(FormatChanges::numberFormat(d->drafts.numberFormat)); });
    numberColumn->addWidget(d->formatCode);
    // Created under `content`, but adding it to the section's layout moves it into the section, so
    // it is hidden and disabled together with the other number format controls.
    auto *applyFormat = button("Apply Number Format", "apply-number-format", content);
    // The button and Return in the code field both send the draft, which textEdited keeps equal to
    // the typed text.
    QObject::connect(applyFormat, &QPushButton::clicked, this,
                     [this] { d->apply(FormatChanges::numberFormat(d->drafts.numberFormat)); });
    numberColumn->addWidget(applyFormat);
    column->addWidget(d->numberFormatSection);

    // Borders.
    d->bordersSection = section("Borders", "borders-section", content);
    auto *borderRow = new QHBoxLayout(d->bordersSection);
    auto *allBorders = button("All Borders", "all-borders", d->bordersSection);
    auto *noBorders = button("No Borders", "no-borders", d->bordersSection);
    QObject::connect(allBorders, &QPushButton::clicked, this,
                     [this] { d->apply(FormatChanges::allBorders(zedaridev::Color::black())); });
    QObject::connect(noBorders, &QPushButton::clicked, this,
                     [this] { d->apply(FormatChanges::noBorders()); });
    borderRow->addWidget(allBorders, 0, Qt::AlignVCenter);
    borderRow->addWidget(noBorders, 0, Qt::AlignVCenter);
    column->addWidget(d->bordersSection);

    // Dimensions: typed sizes become drafts when the text reads as a number in the panel's
    // locale; only Return hands the draft to the window.
    d->dimensionsSection = section("Dimensions", "dimensions-section", content);
    auto *dimensionsForm = new QFormLayout(d->dimensionsSection);
    d->width = sizeField("Width", "column-width", d->dimensionsSection);
    d->height = sizeField("Height", "row-height", d->dimensionsSection);
    // Reads the field into its draft and writes the draft back in the locale's form. With a draft
    // of 12 and the text "abc", readSize gives none, the draft stays 12 and the field shows 12
    // again.
    auto takeSize = [this](QLineEdit *field, double &draft) {
        if (const auto size = readSize(field->text(), locale()))
            draft = *size;
        field->setText(sizeText(draft, locale()));
    };
    // editingFinished comes on leaving the field as well as on Return, so a size typed before
    // moving on is kept as a draft without resizing anything.
    QObject::connect(d->width, &QLineEdit::editingFinished, this,
                     [this, takeSize] { takeSize(d->width, d->drafts.widthDraft); });
    QObject::connect(d->height, &QLineEdit::editingFinished, this,
                     [this, takeSize] { takeSize(d->height, d->drafts.heightDraft); });
    // returnPressed arrives before editingFinished, so the field has to be read here too; without
    // that the host would get the previous draft. The second reading that follows finds the text
    // just written from the draft.
    QObject::connect(d->width, &QLineEdit::returnPressed, this, [this, takeSize] {
        takeSize(d->width, d->drafts.widthDraft);
        if (d->inputs.resizeColumn)
            d->inputs.resizeColumn(d->drafts.widthDraft);
    });
    QObject::connect(d->height, &QLineEdit::returnPressed, this, [this, takeSize] {
        takeSize(d->height, d->drafts.heightDraft);
        if (d->inputs.resizeRow)
            d->inputs.resizeRow(d->drafts.heightDraft);
    });
    dimensionsForm->addRow(inspectorText("Column Width"), d->width);
    auto *autofitColumn = button("Auto-fit Column Width", "autofit-column", d->dimensionsSection);
    QObject::connect(autofitColumn, &QPushButton::clicked, this, [this] {
        if (d->inputs.autofitColumn)
            d->inputs.autofitColumn();
    });
    dimensionsForm->addRow(autofitColumn);
    dimensionsForm->addRow(inspectorText("Row Height"), d->height);
    auto *autofitRow = button("Auto-fit Row Height", "autofit-row", d->dimensionsSection);
    QObject::connect(autofitRow, &QPushButton::clicked, this, [this] {
        if (d->inputs.autofitRow)
            d->inputs.autofitRow();
    });
    dimensionsForm->addRow(autofitRow);
    dimensionsForm->addRow(
        noteLabel(inspectorText("Column widths use Excel character units. Row heights use points."),
                  d->dimensionsSection));
    column->addWidget(d->dimensionsSection);

    // Page Setup.
    d->pageSetupSection = section("Page Setup", "page-setup-section", content);
    auto *pageColumn = new QVBoxLayout(d->pageSetupSection);
    d->landscape = new QCheckBox(inspectorText("Landscape"), d->pageSetupSection);
    d->landscape->setObjectName(QStringLiteral("landscape"));
    QObject::connect(d->landscape, &QCheckBox::clicked, this, [this](bool on) {
        if (d->inputs.setLandscape)
            d->inputs.setLandscape(on);
        // As with Wrap Text, the box shows the inputs and not the click, so it turns back unless
        // the host has already sent the new orientation.
        d->landscape->setChecked(d->inputs.landscape);
    });
    pageColumn->addWidget(d->landscape);
    column->addWidget(d->pageSetupSection);
    column->addStretch(1);

    // Runs after all sections are built, because a picker or stepper added later would get neither
    // the focus policy nor the filter.
    for (QWidget *control : content->findChildren<QWidget *>()) {
        if (isWheelControl(control)) {
            // Strong, not wheel, focus: the wheel alone never gives a control the keys.
            control->setFocusPolicy(Qt::StrongFocus);
            control->installEventFilter(this);
        }
    }

    setWidget(content);
    // The old and new inputs are the same here, so this fills in the sections, styles and
    // visibility but sees no selection change. The four draft fields may therefore stay empty and
    // are written explicitly below.
    setInputs(Inputs(d->inputs));
    d->drafts = InspectorDrafts::initial(d->draftSources());
    d->fontName->setText(QString::fromStdString(d->drafts.fontName));
    d->formatCode->setText(QString::fromStdString(d->drafts.numberFormat));
    d->width->setText(sizeText(d->drafts.widthDraft, locale()));
    d->height->setText(sizeText(d->drafts.heightDraft, locale()));
}

// Defined here, where Parts is complete, as the unique_ptr needs the full type to delete it.
FormatInspector::~FormatInspector() = default;

const FormatInspector::Inputs &FormatInspector::inputs() const {
    return d->inputs;
}

const InspectorDrafts &FormatInspector::drafts() const {
    return d->drafts;
}

void FormatInspector::changeEvent(QEvent *event) {
    QScrollArea::changeEvent(event);
    // Size texts are written and read by locale, so text left in the old notation could be misread
    // later. They are rewritten from the drafts, which are plain numbers. The null check covers a
    // change that arrives before the constructor has made the fields; height is made right after
    // width.
    if (event->type() == QEvent::LocaleChange && d->width) {
        d->width->setText(sizeText(d->drafts.widthDraft, locale()));
        d->height->setText(sizeText(d->drafts.heightDraft, locale()));
    }
}

bool FormatInspector::eventFilter(QObject *watched, QEvent *event) {
    // The scroll area watches its own scroll bars too: only the pickers and steppers are
    // turned away here.
    if (event->type() == QEvent::Wheel) {
        // A control that has focus still gets the wheel and steps; without focus, scrolling the
        // panel with the pointer over it must not change the cell's format.
        if (const auto *control = qobject_cast<QWidget *>(watched);
            control && isWheelControl(control) && !control->hasFocus()) {
            // The scroll bar gets the event directly, and returning true keeps it from the
            // control.
            QCoreApplication::sendEvent(verticalScrollBar(), event);
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void FormatInspector::setInputs(Inputs inputs) {
    // Must be read before the inputs are replaced, as follow compares the old sources with the new
    // ones.
    const InspectorDraftSources before = d->draftSources();
    d->inputs = std::move(inputs);
    const Inputs &in = d->inputs;
    const InspectorDraftSources after = d->draftSources();
    const InspectorDrafts previous = d->drafts;
    d->drafts.follow(before, after);
    // Rewritten only when follow changed the draft. Setting the same text again would move the
    // cursor while the user is typing.
    if (d->drafts.fontName != previous.fontName)
        d->fontName->setText(QString::fromStdString(d->drafts.fontName));
    if (d->drafts.numberFormat != previous.numberFormat)
        d->formatCode->setText(QString::fromStdString(d->drafts.numberFormat));
    // Typing in a size field does not reach the draft until editing finishes, so comparing drafts
    // is not enough. Moving from one column of width 10 to another leaves the draft at 10, yet
    // unfinished text from the first must go; the selection test takes care of that.
    if (d->drafts.widthDraft != previous.widthDraft || before.selection != after.selection)
        d->width->setText(sizeText(d->drafts.widthDraft, locale()));
    if (d->drafts.heightDraft != previous.heightDraft || before.selection != after.selection)
        d->height->setText(sizeText(d->drafts.heightDraft, locale()));

    const InspectorSections sections = inspectorSections(in.scope, in.hasSelectedText, in.canEdit);
    d->scope->setCurrentIndex(static_cast<int>(in.scope));
    d->selectedTextNote->setVisible(sections.selectedTextNote);
    d->scopeNote->setText(inspectorText(sections.scopeNote));
    d->scopeNote->setVisible(!sections.scopeNote.empty());
    d->selectionSection->setVisible(sections.selection);
    d->fontSection->setVisible(sections.font);
    // Hiding the row and not just the picker takes its "Fill Color" label away too.
    d->fontForm->setRowVisible(d->fillColor, sections.fillRows);
    d->fontForm->setRowVisible(d->clearFill, sections.fillRows);
    for (QGroupBox *box : {d->alignmentSection, d->numberFormatSection, d->bordersSection})
        box->setVisible(sections.alignmentNumberBorders);
    // The font section is included here but not in the loop above, because its visibility has a
    // flag of its own.
    for (QGroupBox *box :
         {d->fontSection, d->alignmentSection, d->numberFormatSection, d->bordersSection})
        box->setEnabled(sections.formattingEnabled);
    d->dimensionsSection->setVisible(sections.dimensions);
    d->pageSetupSection->setVisible(sections.pageSetup);
    d->pageSetupSection->setEnabled(sections.pageSetupEnabled);

    d->range->setText(QString::fromStdString(in.selection));
    d->value->setText(QString::fromStdString(in.value));

    const zedaridev::Font &font = in.style.font;
    // showText leaves the field alone while the user is typing and keeps the new value for later.
    d->size->showText(
        QString::number(FormatChanges::shownFontSizeText(FormatChanges::shownFontSize(in.style))));
    showOn(*d->bold, font.bold);
    showOn(*d->italic, font.italic);
    // Underline is optional and may have several kinds; having one at all counts as on.
    showOn(*d->underline, font.underline.has_value());
    d->textColor->setInputs(font.color, in.theme);
    d->fillColor->setInputs(in.style.fill.primaryColor(), in.theme);

    const zedaridev::Alignment &alignment = in.style.alignment;
    // A style without a horizontal alignment counts as general and shows "Automatic", index 0. A
    // value that is not in the table gives -1 and leaves the picker blank.
    d->horizontal->setCurrentIndex(
        optionIndex(horizontalOptions,
                    alignment.horizontal.value_or(zedaridev::Alignment::Horizontal::general)));
    // Without a vertical alignment the style counts as bottom, so the picker shows "Bottom", index
    // 2, and not the first entry.
    d->vertical->setCurrentIndex(optionIndex(
        verticalOptions, alignment.vertical.value_or(zedaridev::Alignment::Vertical::bottom)));
    d->wrapText->setChecked(alignment.wrapsText);
    d->shrinkToFit->setChecked(alignment.shrinksToFit);
    d->rotation->showText(
        QString::fromStdString(FormatChanges::rotationText(alignment.textRotation)));
    d->landscape->setChecked(in.landscape);
}

} // namespace tavelle
