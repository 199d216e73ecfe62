#pragma once

#include "dates/DateTimeValue.h"
#include "store/RowAccess.h"
#include "store/TextRanking.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The matching behind Table::locate(): the first record, in ascending order of the key field,
// whose field matches the key text.
//
// It keeps a second, read-only view of the held rows: their indices sorted by the key field (equal
// values by row index, so the first of several equal records is the one the table holds first).
// Rows whose field has no value, or an empty text, match nothing and are left out of the view.
// The view is sorted by the first search and kept while the held rows stay the same (their
// generation) and the key field stays the same. A text field's view can also be made beforehand,
// a step at a time (prepareStep()); a search that comes while it is being made finishes it, once
// every row has been read for it, rather than start again.
//
// A text field's view is built over its distinct texts, each decoded, folded and given its
// collation key once (the keys are dropped once the texts are ranked). A later search does not
// collate at all: the texts that begin with the key in any letter case are one range of the
// distinct texts in the order of their case-folded characters, and the record found is the one
// whose first row stands first in the view among that range, read from block minimums. Besides
// the view, a text field keeps one number per distinct text: every key costs the same few steps,
// е/ё variants and misses included, each step reading the text from the held row.
//
// - Text fields, ordered by the collation of collationLocale() with letter case ignored: a record
//   matches when its text begins with the key text, letter case ignored (with the partial-key
//   option; without it the whole text must equal the key).
// - Whole-number fields ("Код", "Номер документа"): equality with the number written in the key text,
//   read as the field reads typed text (optional blanks and sign, then digits only, 32 bits).
// - Date fields: the key text read as the card reads a typed date (regional settings, today, the
//   century window; no dates of birth in the future). A key at midnight, which is every key the
//   search box gives, matches the whole day, whatever time of day the stored value carries; a key
//   with a time of day matches that moment only.
// Anything that does not read gives not found.
class RecordSearch : public RowSearch
{
public:
    // Text ordered by defaultCollationLocale(), read again at each search.
    RecordSearch() = default;
    // Text ordered by this locale's collation, always.
    explicit RecordSearch(const QLocale& collationLocale);

    int find(const RowAccess& rows, int fieldIndex, const QString& keyText,
             const LocateOptions& options) override;
    // The same matching and order (store/RecordSearchOrder.cpp); nullopt where the locale has no
    // collation keys.
    std::optional<Engine::ValueOrder> valueOrder(int fieldIndex, const QString& keyText,
                                                 const LocateOptions& options) override;
    // Text fields only: numbers and dates are sorted when searched.
    bool prepareStep(const RowAccess& rows, int fieldIndex) override;
    // What a step of prepareStep() takes: rows read, or distinct texts collated (fewer in tests).
    void setPreparationStep(int rows, int texts)
    {
        m_preparationRows = rows;
        m_preparationTexts = texts;
    }

    // The system locale; Russian when the system gives the C locale, whose collation is the plain
    // order of character codes (Ё after я, capitals before small letters).
    static QLocale defaultCollationLocale();
    QLocale collationLocale() const;

    // The moment a date field's search key names (a birth date's two-digit year taken as past);
    // nullopt when the key is no date. Every search by a date reads its key here.
    static std::optional<DateTimeValue> dateKey(int fieldIndex, const QString& keyText);
    // Whether a text matches the key text: begins with it (partial key) or equals it.
    static bool textMatches(QStringView text, QStringView key, bool partialKey, Qt::CaseSensitivity cs)
    {
        return partialKey ? text.startsWith(key, cs) : text.compare(key, cs) == 0;
    }

    // The view as it stands: row indices in ascending order of the key field. For tests.
    const std::vector<int>& view() const { return m_view; }
    int viewField() const { return m_viewField; }
    // How many times a view was sorted. For tests and benchmarks.
    int viewsSorted() const { return m_viewsSorted; }

private:
    // The view being made beforehand, and what it is made of.
    struct Preparation
    {
        const RowAccess* rows;
        quint64 generation;
        SteppedTextRanking ranking;
    };

    bool hasViewOf(const RowAccess& rows, int fieldIndex, const QLocale& locale) const;
    bool isPreparing(const RowAccess& rows, int fieldIndex, const QLocale& locale) const;
    void useLocale(const QLocale& locale);
    void retire(std::unique_ptr<Preparation> preparation);
    void letRetiredGo();
    void prepareView(const RowAccess& rows, int fieldIndex);
    void clearView();
    void setTextView(RankedTexts ranked);
    void viewMade(const RowAccess& rows, int fieldIndex, const QLocale& locale);

    int findText(const RowAccess& rows, int fieldIndex, const QString& key,
                 const LocateOptions& options) const;
    int findTextInAnyOrder(const RowAccess& rows, int fieldIndex, const QString& key,
                           const LocateOptions& options) const;
    // The folded characters of the text at this view position, at most limit of them, in m_scratch.
    std::u32string_view foldedAt(const RowAccess& rows, int fieldIndex, int position,
                                 std::size_t limit) const;
    int leastInRange(std::size_t first, std::size_t last) const;
    int findInteger(const RowAccess& rows, int fieldIndex, const QString& key) const;
    int findDate(const RowAccess& rows, int fieldIndex, const QString& key) const;

    std::optional<QLocale> m_fixedLocale;
    QCollator m_collator;
    std::optional<QLocale> m_collatorLocale; // the locale m_collator was made for
    bool m_hasView = false;
    const RowAccess* m_viewRows = nullptr;
    quint64 m_viewGeneration = 0;
    int m_viewField = -1;
    QLocale m_viewLocale; // the collation the view's texts are ordered by
    std::vector<int> m_view;
    // Beside the view, what the searches compare with. Text fields: for each distinct text, in the
    // binary order of its case-folded characters, the view position of its first row (and the first
    // bytes of those characters); the least
    // of every block of entries, and of every block of blocks. Number and date fields: each view
    // entry's value.
    std::vector<int> m_byFolded;
    std::vector<quint64> m_packed; // beside each, the first bytes of its folded characters
    std::vector<int> m_blockLeast;
    std::vector<int> m_superLeast;
    mutable std::vector<char32_t> m_scratch;
    std::vector<qint32> m_integerKeys;
    std::vector<DateTimeValue> m_dateKeys;
    int m_viewsSorted = 0;
    std::unique_ptr<Preparation> m_preparation;
    std::vector<std::unique_ptr<Preparation>> m_retired; // still sorting, not wanted any more
    int m_preparationRows = 16384;
    int m_preparationTexts = 1024;
};
