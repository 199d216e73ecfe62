/*
 * Prepares a file dialog with a picture preview and stores the chosen file in the current record.
 * The preview decodes each newly selected file and swallows its failures, while load lets them
 * through to the caller. A cancelled dialog leaves the table untouched.
 */
#include "window/PhotoLoader.h"

#include "prompt/FileDialogs.h"
#include "store/DataSource.h"
#include "store/Field.h"
#include "store/Table.h"
#include "window/PhotoDecoder.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

namespace {

// Files larger than this are not read for the preview.
constexpr qint64 PreviewFileLimit = 32 * 1024 * 1024;

QPixmap previewOf(const QString& path, const QSize& box)
{
    // Every failure gives a null pixmap, which clears the label, so no earlier picture stays
    // beside a file that cannot be shown. A 640 x 480 picture becomes 160 x 120 in the 160-pixel
    // box.
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > PreviewFileLimit || !file.open(QIODevice::ReadOnly))
        return {};
    try {
        const QImage image = PhotoDecoder::decode(file.readAll());
        if (image.isNull())
            return {};
        return QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } catch (...) {
        return {};
    }
}

} // namespace

void PhotoLoader::setUpDialog(QFileDialog& dialog)
{
    // Qt's own dialog is needed because the preview goes into its widget layout, which a native
    // dialog does not offer.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile: a typed name is taken as it is, whether or not such a file exists.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(Filter);
    dialog.setSizeGripEnabled(true);

    // A second call on the same dialog must not add another preview and connection.
    if (dialog.findChild<QLabel*>(QStringLiteral("PhotoPreview")))
        return;
    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("PhotoPreview"));
    preview->setFixedSize(160, 160);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    // The preview takes a new column at the right, spanning all existing rows.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
        preview->setPixmap(previewOf(path, preview->size()));
    });
}

std::optional<QString> PhotoLoader::chooseFile(QFileDialog& dialog)
{
    return FileDialogs::run(dialog);
}

void PhotoLoader::load(DataSource& dataSource, const QString& fileName)
{
    Table* table = dataSource.dataSet();
    table->edit();
    table->fieldByName(PhotoField).loadFromFile(QFileInfo(fileName).absoluteFilePath());
    table->post();
}

void PhotoLoader::run(QFileDialog& dialog, DataSource& dataSource)
{
    const std::optional<QString> fileName = chooseFile(dialog);
    if (!fileName)
        return;
    load(dataSource, *fileName);
}
