#pragma once

#include "Tavelle/document/WorkbookFile.h"

#include <QDialog>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QString;

namespace tavelle {

class EditorState;

/// The modal list of the worksheet functions the evaluator calculates, searched by name, with a
/// usage example under some of them. Choosing a row reports its bare name ("SUMIFS", without "="
/// or a parenthesis) through `insert` and leaves closing to the caller; "Done" closes the guide
/// and reports nothing. The search text lives and dies with the dialog.
///
/// Controls are found by object name: "search-functions", "done", and one "function-" row per
/// listed name ("function-SUM").
class FormulaGuide : public QDialog {
public:
    using Insert = std::function<void(const std::string &name)>;

    FormulaGuide(Insert insert, std::map<std::string, std::string> examples,
                 QWidget *parent = nullptr);
    ~FormulaGuide() override;

    /// The names listed for the current search text, in list order.
    std::vector<std::string> listedNames() const;

private:
    void showMatches(const QString &query);

    struct Parts;
    std::unique_ptr<Parts> d;
};

/// The guide as a window shows it over its editor state: choosing a function turns
/// `showFunctions` off and writes the name and "(" into the formula being typed (in place of its
/// selected text) when the cell editor holds a draft beginning with "="; otherwise it starts
/// editing the focused cell with "=", the name and "(". Closing the guide any other way turns
/// `showFunctions` off as well. `state` and `file` must outlive the guide.
std::unique_ptr<FormulaGuide> windowFormulaGuide(EditorState &state, WorkbookBinding file,
                                                 QWidget *parent = nullptr);

} // namespace tavelle
