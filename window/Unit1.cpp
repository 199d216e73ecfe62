#include "window/Unit1.h"

#include "dates/DateText.h"
#include "prompt/ErrorDisplay.h"
#include "prompt/ProgramEnd.h"
#include "report/RegisterReport.h"
#include "store/ChangeJournal.h"
#include "store/Clock.h"
#include "store/Connection.h"
#include "store/DataSource.h"
#include "store/Table.h"
#include "ticket/Unit2.h"
#include "window/ClassicStyle.h"
#include "window/ClickNeedsFocus.h"
#include "window/DefaultButtons.h"
#include "window/DrawnComboBox.h"
#include "window/ItemHeightDelegate.h"
#include "window/PhotoLoader.h"
#include "window/RecordHistory.h"
#include "window/RecordKeys.h"
#include "window/RecordSearchStrip.h"
#include "window/RowReadAhead.h"
#include "window/SearchOrderAhead.h"
#include "window/WindowAccessibility.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

// Registers the window's pictures (the emblem, the navigator's buttons). The call also makes the
// linker take them from the static libraries, where nothing else refers to them: without it the
// program would show its window without any picture.
static void initWindowResources()
{
    Q_INIT_RESOURCE(window);
    Q_INIT_RESOURCE(navigator);
}

namespace {

// Rows read before the window stands on the first record.
constexpr int FirstRows = 200;

// Height of an item in the opened lists the style draws (ComboBox2 draws its own).
constexpr int ListItemHeight = 15;

// Sizes in the window definition are pixels at 96 dots per inch, and so are its fonts, written
// there in points: the window keeps them as pixel sizes whatever the screen's resolution.
void fontsToPixels(QWidget* root)
{
    QList<QWidget*> widgets{root};
    widgets += root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (!widget->testAttribute(Qt::WA_SetFont) || widget->font().pointSizeF() <= 0)
            continue;
        QFont font = widget->font();
        font.setPixelSize(qRound(font.pointSizeF() * 96.0 / 72.0));
        widget->setFont(font);
    }
}

// Selects item index of target, or nothing when target has no such item.
void selectSameIndex(QComboBox* target, int index)
{
    target->setCurrentIndex(index >= 0 && index < target->count() ? index : -1);
}

} // namespace

TForm1::TForm1(QWidget* parent) : TForm1(Connection::DefaultConnectionString, parent) {}

TForm1::TForm1(const QString& connectionString, QWidget* parent) : QWidget(parent)
{
    initWindowResources();
    WindowAccessibility::install();
    setupUi(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(1016, 734);
    setWindowIcon(QIcon(QStringLiteral(":/window/emblem.png")));
    // Assistive software names the window by its header's title; the title bar stays empty.
    setAccessibleName(Panel4->text());
    Panel5->setClock(true);
    fontsToPixels(this);
    for (QComboBox* list :
         std::initializer_list<QComboBox*>{ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox6}) {
        list->setCurrentIndex(-1);
        // A plain list popup, so that at most eight items show with a scroll bar for the rest.
        if (list != ComboBox2) {
            useListPopup(list);
            list->setItemDelegate(new ItemHeightDelegate(ListItemHeight, list));
        }
    }
    // Captions on the frame's top line; the children keep their places from the box's corner.
    for (QGroupBox* box : {GroupBox1, GroupBox2, GroupBox3})
        box->setStyle(ClassicStyle::shared());

    auto* clickNeedsFocus = new ClickNeedsFocus(this);
    for (QPushButton* button : {Button1, Button2, Button3, Button4}) {
        clickNeedsFocus->watch(button);
        button->setStyle(ClassicStyle::shared()); // the dotted focus rectangle
    }

    createDataComponents(connectionString);
    bindControls();
    connectHandlers();
    new RecordKeys(*this, *DBNavigator1);
    auto* historyKey = new QShortcut(QKeySequence(Qt::Key_F8), this);
    historyKey->setContext(Qt::WindowShortcut);
    connect(historyKey, &QShortcut::activated, this, [this] { guarded([this] { showRecordHistory(); }); });
    m_register = new Report::RegisterReport(this);
    auto* registerKey = new QShortcut(QKeySequence(Qt::Key_F9), this);
    registerKey->setContext(Qt::WindowShortcut);
    connect(registerKey, &QShortcut::activated, this, [this] { guarded([this] { showRegister(); }); });
    openStore();
}

RecordHistory* TForm1::recordHistory() const
{
    return m_history.data();
}

void TForm1::showRecordHistory()
{
    Table* table = DataSource1->dataSet();
    if (!table || !table->journal() || table->currentRow() < 0)
        return;
    const auto key = table->field(RegistrationRecord::Key).asInteger();
    if (!key)
        return;
    const std::vector<JournalEntry> entries = table->currentRecordHistory();
    delete m_history;
    m_history = new RecordHistory(*key, entries, this);
    m_history->show();
    m_history->activateWindow();
}

void TForm1::showRegister()
{
    m_register->askAndPreview(this, ADOConnection1->fileName(), ADOConnection1->busyTimeoutMs());
}

TForm1::~TForm1()
{
    Timer1->stop();
    // Every control goes before the store, so that no notice reaches a half-destroyed window.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void TForm1::createDataComponents(const QString& connectionString)
{
    m_connection = std::make_unique<Connection>(connectionString);
    ADOConnection1 = m_connection.get();
    m_table = std::make_unique<Table>(*m_connection);
    ADOTable1 = m_table.get();
    m_dataSource = std::make_unique<DataSource>(m_table.get());
    DataSource1 = m_dataSource.get();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    m_openDialog = std::make_unique<QFileDialog>();
    m_openDialog->setWindowModality(Qt::ApplicationModal);
    OpenDialog1 = m_openDialog.get();
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    PhotoLoader::setUpDialog(*OpenDialog1);
}

void TForm1::bindControls()
{
    const std::pair<DBEdit*, const char16_t*> edits[] = {
        {DBEdit1, u"Фамилия"},
        {DBEdit2, u"Имя"},
        {DBEdit3, u"Отчество"},
        {DBEdit4, u"Дата рождения"},
        {DBEdit9, u"Номер документа"},
        {DBEdit10, u"Орган выдачи"},
        {DBEdit11, u"Дата выдачи"},
        {DBEdit13, u"Дата регистрации"},
        {DBEdit5, u"Регистрационный пункт"},
        {DBEdit6, u"Город"},
        {DBEdit7, u"Район"},
        {DBEdit8, u"ЦОН"},
        {DBEdit12, u"Оператор"},
    };
    for (const auto& [edit, field] : edits) {
        edit->setDataSource(DataSource1);
        edit->setDataField(QString::fromUtf16(field));
    }
    DBImage1->setDataSource(DataSource1);
    DBImage1->setDataField(QStringLiteral("Фото"));
    DBNavigator1->setDataSource(DataSource1);
}

void TForm1::connectHandlers()
{
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    // activated: only the operator's choice runs a handler, never an index set by the program.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(ComboBox1); });
    connect(ComboBox2, &QComboBox::activated, this, [this] { ComboBox2Change(ComboBox2); });
    connect(ComboBox6, &QComboBox::activated, this, [this] { ComboBox6Change(ComboBox6); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { ComboBox3Change(ComboBox3); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(Button4); });
}

void TForm1::openStore()
{
    // The table comes before the connection in the window definition: opening the table connects
    // on the way, and then the connection, stored as connected, tries once more only if that
    // failed. A missing file is therefore reported twice, a faulty table once.
    // The window stands on the first record once the first rows are read; the rest comes in from
    // the event loop, and whatever needs every row reads the rest first, under the wait cursor.
    ADOTable1->setFirstRows(FirstRows);
    ADOTable1->setWaitHandler([](bool waiting) {
        if (waiting)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
    guarded([this] { ADOTable1->open(); });
    guarded([this] {
        if (!ADOConnection1->isConnected())
            ADOConnection1->open();
    });
    // The reader and the search's preparer live with the window; the reader stops by itself once
    // every row is read, and the preparer starts then.
    auto* searchOrderAhead = new SearchOrderAhead(*ADOTable1, *ComboBox4, this);
    auto* rowReadAhead = new RowReadAhead(*ADOTable1, this);
    rowReadAhead->setWhenRead([searchOrderAhead] { searchOrderAhead->start(); });
    rowReadAhead->start();
}

void TForm1::FormShow(QObject* /*sender*/)
{
    guarded([this] {
        Panel3->setText(DateText::dateText(Clock::today()));
        Timer1->start();
    });
}

void TForm1::Timer1Timer(QObject* /*sender*/)
{
    guarded([this] { Panel5->setText(DateText::timeText(Clock::timeOfDay())); });
}

void TForm1::ComboBox1Change(QObject* /*sender*/)
{
    guarded([this] { selectSameIndex(ComboBox2, ComboBox1->currentIndex()); });
}

void TForm1::ComboBox2Change(QObject* /*sender*/)
{
    guarded([this] { selectSameIndex(ComboBox1, ComboBox2->currentIndex()); });
}

void TForm1::Button2Click(QObject* /*sender*/)
{
    guarded([this] { RecordSearchStrip(*ComboBox4, *Edit1, *DataSource1).search(); });
}

void TForm1::Button1Click(QObject* /*sender*/)
{
    guarded([this] { PhotoLoader::run(*OpenDialog1, *DataSource1); });
}

void TForm1::Button3Click(QObject* /*sender*/)
{
    guarded([] { ProgramEnd::endNow(0); });
}

void TForm1::Button4Click(QObject* /*sender*/)
{
    guarded([this] {
        if (m_ticketForm)
            m_ticketForm->printTicket(ComboBox3->currentText(), ComboBox2->currentText());
    });
}

void TForm1::ComboBox6Change(QObject* /*sender*/)
{
    guarded([this] { selectSameIndex(ComboBox3, ComboBox6->currentIndex()); });
}

void TForm1::ComboBox3Change(QObject* /*sender*/)
{
    guarded([this] { selectSameIndex(ComboBox6, ComboBox3->currentIndex()); });
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored by the system is shown again spontaneously; the date is set only once.
    if (!event->spontaneous())
        FormShow(this);
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Keys reach the window only when the focused control did not use them.
    if (DefaultButtons::isPlainEnter(event)) {
        if (QPushButton* button = DefaultButtons::firstAvailable(this)) {
            event->accept();
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TForm1::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}
