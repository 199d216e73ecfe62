/*
 * Makes up the texts of registration records from a seeded random sequence. Each record first
 * settles the person's sex, then takes matching names from short fixed lists or from a large
 * weighted pool built once in the constructor, and derives the patronymic from a father's name.
 * Dates, numbers and the remaining texts follow from the same sequence. Since each draw moves that
 * sequence on, adding, removing or reordering a draw changes the records that come after it.
 */
#include "tools/mkdb/RecordGenerator.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <iterator>
#include <utility>

// Surnames and first names as a register holds them: tens of thousands of distinct surnames
// with a skewed mix (a few common ones, a long tail of rare ones), drawn by a Zipf-like law.
class NamePool
{
public:
    // Fills the surnames first and computes their weights afterwards, because a surname's position
    // in the list is its rank. The common ones go in first and so get the largest weights.
    explicit NamePool(unsigned seed)
    {
        std::mt19937 random(seed);
        // Both ends are included, which is why pick passes the list's size less one.
        auto number = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        auto pick = [&](const auto& list) {
            return QString::fromUtf8(list[std::size_t(number(0, int(std::size(list)) - 1))]);
        };

        static const char* common[] = {
            "Иванов",  "Смирнов",  "Кузнецов", "Попов",   "Васильев",    "Петров",   "Соколов", "Михайлов",
            "Новиков", "Фёдоров",  "Ахметов",  "Морозов", "Волков",      "Алексеев", "Лебедев", "Семёнов",
            "Егоров",  "Павлов",   "Омаров",   "Козлов",  "Степанов",    "Николаев", "Орлов",   "Андреев",
            "Макаров", "Жумабаев", "Никитин",  "Захаров", "Серикбаев",   "Зайцев",   "Королёв", "Нурланов",
            "Ковалёв", "Садыков",  "Ершов",    "Ежов",    "Абдрахманов", "Бекенов",  "Ким",     "Ли"};
        static const char* onsets[] = {"Б",  "В",  "Г",  "Д",  "Ж",  "З",  "К",  "Л",  "М",  "Н",  "П",
                                       "Р",  "С",  "Т",  "Ф",  "Х",  "Ц",  "Ч",  "Ш",  "Щ",  "Бр", "Гр",
                                       "Др", "Кр", "Пр", "Тр", "Ст", "Сл", "См", "Гл", "Кл", "Пл", "Бл",
                                       "Шв", "Св", "Зв", "Ас", "Ер", "Ос", "Ул", "Иг", "Аб", "Ес", "Ор"};
        // а, о, е and и stand here twice, so each is drawn twice as often as у, ы, я or ю.
        static const char* vowels[] = {"а", "о", "е", "и", "у", "ы", "я", "а", "о", "е", "и", "ю"};
        static const char* codas[] = {"б", "в", "г", "д", "ж", "з",  "к",  "л",  "м",  "н",  "п",  "р",
                                      "с", "т", "х", "ч", "ш", "рк", "лк", "нт", "ст", "рт", "мб", "нд"};
        // Male ending, female ending.
        static const char* endings[][2] = {
            {"ов", "ова"},       {"ев", "ева"},       {"ин", "ина"},       {"ский", "ская"},
            {"цкий", "цкая"},    {"енко", "енко"},    {"ук", "ук"},        {"юк", "юк"},
            {"ич", "ич"},        {"баев", "баева"},   {"ханов", "ханова"}, {"жанов", "жанова"},
            {"ёв", "ёва"},       {"кин", "кина"},     {"ников", "никова"}, {"анов", "анова"},
            {"енков", "енкова"}, {"беков", "бекова"}, {"ишин", "ишина"},   {"ёнок", "ёнок"}};

        QSet<QString> seen;
        // Drops a name silently when it is too long or its male form is already there; callers see
        // this only in the size of m_surnames. Lengths count UTF-16 units, one for each Cyrillic
        // letter here, not UTF-8 bytes.
        auto add = [&](const QString& male, const QString& female) {
            if (male.size() > 19 || female.size() > 20 || seen.contains(male))
                return;
            seen.insert(male);
            m_surnames.push_back({male.toUtf8(), female.toUtf8()});
        };
        // Surnames in -ов, -ев, -ёв and -ин take -а in the female form; Ким and Ли stay as they
        // are for both.
        for (const char* name : common) {
            const QString male = QString::fromUtf8(name);
            add(male, male.endsWith(QStringLiteral("ов")) || male.endsWith(QStringLiteral("ев")) ||
                              male.endsWith(QStringLiteral("ёв")) || male.endsWith(QStringLiteral("ин"))
                          ? male + QStringLiteral("а")
                          : male);
        }
        // A few stems carry ё, as Фёдоров and Королёв do.
        auto vowel = [&] { return number(0, 29) == 0 ? QStringLiteral("ё") : pick(vowels); };
        // Counts accepted surnames, not attempts, so a duplicate just leads to another draw. The
        // lists must allow far more than SurnameCount combinations or the loop would not end:
        // stems of one syllable without ё alone give 44 * 8 * 24 = 8448, times 20 endings.
        while (m_surnames.size() < SurnameCount) {
            QString stem = pick(onsets) + vowel() + pick(codas);
            // Two stems in three get a second syllable.
            if (number(0, 2) > 0)
                stem += vowel() + pick(codas);
            const auto& ending = endings[std::size_t(number(0, int(std::size(endings)) - 1))];
            add(stem + QString::fromUtf8(ending[0]), stem + QString::fromUtf8(ending[1]));
        }
        // The shift of 10 flattens the top of the curve: rank 1 weighs 1/11 and rank 40 weighs
        // 1/50. The 40 common surnames together get about 19% of the draws. First names use a
        // shift of 2, where rank 1 weighs 1/3 and rank 2 weighs 1/4, a steeper fall.
        m_surnameWeights = zipfCumulative(int(m_surnames.size()), 10.0);

        static const char* maleNames[] = {
            "Александр", "Сергей", "Дмитрий",    "Андрей",   "Алексей", "Максим",   "Евгений", "Иван",
            "Михаил",    "Артём",  "Ерлан",      "Нурлан",   "Асхат",   "Бауыржан", "Марат",   "Данияр",
            "Тимур",     "Арман",  "Виктор",     "Владимир", "Николай", "Олег",     "Павел",   "Роман",
            "Юрий",      "Игорь",  "Константин", "Денис",    "Кирилл",  "Пётр",     "Семён",   "Фёдор",
            "Егор",      "Серик",  "Болат",      "Кайрат",   "Руслан",  "Ринат",    "Айдар",   "Ильяс",
            "Азамат",    "Жандос", "Еркебулан",  "Станислав"};
        static const char* femaleNames[] = {
            "Елена",   "Ольга",     "Наталья",   "Татьяна", "Ирина",   "Светлана", "Анна",
            "Мария",   "Екатерина", "Юлия",      "Айгуль",  "Динара",  "Жанар",    "Салтанат",
            "Асель",   "Гульнара",  "Камила",    "Алёна",   "Дарья",   "Ксения",   "Людмила",
            "Галина",  "Надежда",   "Валентина", "Оксана",  "Марина",  "Алия",     "Айжан",
            "Меруерт", "Зарина",    "Сауле",     "Аружан",  "Томирис", "Лариса",   "Вера"};
        // The order of both lists is their ranking, so moving a name changes how often it comes
        // up.
        for (const char* name : maleNames)
            m_maleNames.push_back(QByteArray(name));
        for (const char* name : femaleNames)
            m_femaleNames.push_back(QByteArray(name));
        m_maleWeights = zipfCumulative(int(m_maleNames.size()), 2.0);
        m_femaleWeights = zipfCumulative(int(m_femaleNames.size()), 2.0);
    }

    // The sex only selects the form within the drawn pair; it does not affect which surname is
    // drawn.
    QByteArray surname(std::mt19937& random, bool female) const
    {
        const auto& pair = m_surnames[draw(random, m_surnameWeights)];
        return female ? pair.second : pair.first;
    }
    QByteArray firstName(std::mt19937& random, bool female) const
    {
        return female ? m_femaleNames[draw(random, m_femaleWeights)]
                      : m_maleNames[draw(random, m_maleWeights)];
    }
    // Takes a male name whatever the child's sex, with the same weights as male first names;
    // next() turns it into the patronymic.
    QByteArray fatherName(std::mt19937& random) const { return m_maleNames[draw(random, m_maleWeights)]; }

private:
    static constexpr std::size_t SurnameCount = 40000;

    // Cumulative weights of ranks 1..n under 1 / (rank + shift).
    static std::vector<double> zipfCumulative(int n, double shift)
    {
        std::vector<double> cumulative(static_cast<std::size_t>(n));
        double sum = 0;
        // For n = 3 and shift 2 the running sums are 0.333, 0.583 and 0.783. They rise strictly,
        // as the binary search in draw needs.
        for (int rank = 1; rank <= n; ++rank)
            cumulative[std::size_t(rank - 1)] = sum += 1.0 / (rank + shift);
        return cumulative;
    }
    // Returns an index with a probability proportional to its own weight, the step between
    // neighbouring sums. The list must not be empty, since back() is read.
    static std::size_t draw(std::mt19937& random, const std::vector<double>& cumulative)
    {
        const double x = std::uniform_real_distribution<double>(0, cumulative.back())(random);
        // The first sum greater than x marks the rank: with sums 0.333, 0.583 and 0.783, x = 0.4
        // gives index 1.
        const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), x);
        // Should rounding make x equal to the last sum, upper_bound returns the end; the limit
        // keeps the index on the last name.
        return std::min(std::size_t(it - cumulative.begin()), cumulative.size() - 1);
    }

    std::vector<std::pair<QByteArray, QByteArray>> m_surnames; // male, female form
    // Runs parallel to m_surnames: entry i is the sum of the weights up to surname i, so the two
    // must keep the same length. The weights of the first names pair with their lists likewise.
    std::vector<double> m_surnameWeights;
    std::vector<QByteArray> m_maleNames;
    std::vector<QByteArray> m_femaleNames;
    std::vector<double> m_maleWeights;
    std::vector<double> m_femaleWeights;
};

// The pool draws from a random sequence of its own, so that its names are the same whatever seed
// the records have.
RecordGenerator::RecordGenerator(unsigned seed, bool realisticNames)
    : m_random(seed), m_pool(realisticNames ? std::make_unique<const NamePool>(1960) : nullptr)
{
}

// Defined here, where NamePool is a complete type; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
RecordGenerator::~RecordGenerator() = default;

std::vector<QByteArray> RecordGenerator::next(qint64& documentNumber)
{
    static const char* maleNames[] = {"Алексей", "Ерлан",    "Нурлан", "Дмитрий", "Асхат",
                                      "Сергей",  "Бауыржан", "Марат",  "Андрей",  "Данияр",
                                      "Тимур",   "Иван",     "Арман",  "Виктор"};
    static const char* femaleNames[] = {"Айгуль",   "Елена",    "Динара",  "Ольга", "Жанар",
                                        "Мария",    "Салтанат", "Наталья", "Асель", "Татьяна",
                                        "Гульнара", "Анна",     "Камила"};
    static const char* fathers[] = {"Ерлан", "Нурлан", "Серик",  "Иван",    "Петр",  "Асхат",
                                    "Болат", "Сергей", "Кайрат", "Николай", "Марат", "Виктор"};
    static const char* surnames[] = {
        "Иванов",  "Ахметов", "Серикбаев", "Петров", "Нурланов",    "Смирнов", "Жумабаев", "Кузнецов",
        "Садыков", "Попов",   "Омаров",    "Волков", "Абдрахманов", "Козлов",  "Бекенов",  "Морозов"};
    static const char* applications[] = {"Первичное", "Замена", "Утеря", "Смена фамилии", "Порча"};
    static const char* documents[] = {"Паспорт", "Уд. личности"};
    static const char* authorities[] = {"МВД РК", "МЮ РК", "МВД РК г.Алматы", "ДВД г.Астаны",
                                        "ДВД Карагандинской"};
    static const char* points[] = {"РП №1", "РП №2", "РП №5", "РП Центральный", "РП №12"};
    static const char* cities[] = {"Алматы", "Астана",   "Шымкент", "Караганда", "Актобе",
                                   "Тараз",  "Павлодар", "Семей",   "Костанай"};
    static const char* districts[] = {"Алмалинский", "Бостандыкский", "Ауэзовский", "Медеуский",
                                      "Есильский",   "Сарыаркинский", "Октябрьский"};
    static const char* centres[] = {"ЦОН №1", "ЦОН №2", "ЦОН №3", "ЦОН Алмалинский", "ЦОН Есильский"};
    static const char* operators[] = {"Сейткали А.Б.", "Ким Е.В.", "Омарова Д.С.", "Литвинова О.П.",
                                      "Касымов Т.Н."};

    // One draw settles the sex for the surname, first name and patronymic, so that they agree.
    const bool female = number(0, 1) == 1;
    QString surname;
    QString name;
    QString father;
    // The pool is null unless realistic names were asked for. It is constant and keeps no random
    // state, so it draws from m_random as the fixed lists do.
    if (m_pool) {
        surname = QString::fromUtf8(m_pool->surname(m_random, female));
        name = QString::fromUtf8(m_pool->firstName(m_random, female));
        father = QString::fromUtf8(m_pool->fatherName(m_random));
    } else {
        // Every surname in the fixed list ends in -ов or -ев, so adding -а is enough; one like Ким
        // would need the check the pool makes.
        surname = QString::fromUtf8(pick(surnames)) + (female ? QStringLiteral("а") : QString());
        name = QString::fromUtf8(female ? pick(femaleNames) : pick(maleNames));
        // The names in this list end in a hard consonant or in й, the two cases told apart below:
        // Иван gives Иванович or Ивановна, Сергей gives Сергеевич or Сергеевна.
        father = QString::fromUtf8(pick(fathers));
    }
    // Russian-style patronymic from the father's name.
    if (father.endsWith(QStringLiteral("й")))
        father =
            father.left(father.size() - 1) + (female ? QStringLiteral("евна") : QStringLiteral("евич"));
    else
        father += female ? QStringLiteral("овна") : QStringLiteral("ович");

    const QDate birth = dateBetween(QDate(1950, 1, 1), QDate(2008, 12, 31));
    // Issued at the age of 16 or later. The latest birth, 2008-12-31, gives 2024-12-31, still
    // before the upper limit; a later birth range must keep this so, because dateBetween needs
    // from to be no later than to.
    const QDate issued = dateBetween(birth.addYears(16), QDate(2025, 12, 31));
    const QDate registered = dateBetween(QDate(2024, 1, 9), QDate(2026, 12, 18));
    documentNumber = number(10000000, 99999999);
    // The leading zero makes nine characters, which is why the number is kept as text: 12345678
    // becomes 012345678.
    const QString identityCard = QStringLiteral("0%1").arg(number(10000000, 99999999));
    // A braced list is evaluated from left to right, so the draws inside it happen in column
    // order. Passing the same calls as ordinary function arguments would lose that guarantee.
    return {surname.toUtf8(),
            name.toUtf8(),
            father.toUtf8(),
            dateText(birth),
            QByteArray(pick(applications)),
            QByteArray(pick(documents)),
            QByteArray(pick(authorities)),
            dateText(issued),
            dateText(registered),
            identityCard.toUtf8(),
            QByteArray(pick(points)),
            QByteArray(pick(cities)),
            QByteArray(pick(districts)),
            QByteArray(pick(centres)),
            QByteArray(pick(operators))};
}
