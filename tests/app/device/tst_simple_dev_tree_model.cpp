// The shared device tree model: item lookup over its four index tables and the release
// of node records. Run under the sanitizer build, a record freed twice or never fails.

#include "dkv_dev_info.h"
#include "simple_dev_tree_model.h"
#include "test_support.h"

#include <QStandardItem>
#include <QStandardItemModel>

namespace {

QStandardItem *addItem(QStandardItem *parent, int kind, const QString &text, DKV_DEV_INFO *device = nullptr)
{
    auto *item = new QStandardItem(text);
    item->setData(reinterpret_cast<qint64>(SimpleDevTreeModel::newNodeData(kind, 0, text, device)),
                  DEV_TREE_NODE_ROLE);
    parent->appendRow(item);
    return item;
}

} // namespace

class TestSimpleDevTreeModel : public QObject {
    Q_OBJECT

private slots:
    void findItemPrefersDevicesAndKeepsSidesApart()
    {
        SimpleDevTreeModel model;
        QStandardItem *root = model.itemModel()->invisibleRootItem();
        QStandardItem *lanGroup = addItem(root, DEV_TREE_NODE_LAN_GROUP, "Hall");
        QStandardItem *lanDevice = addItem(lanGroup, DEV_TREE_NODE_LAN_DEVICE, "Hall");
        QStandardItem *cloudOnly = addItem(root, DEV_TREE_NODE_CLOUD_DEVICE, "9001");
        QStandardItem *cloudGroup = addItem(root, DEV_TREE_NODE_CLOUD_GROUP, "Yard");
        model.m_lanGroupIndex.insert("Hall", lanGroup);
        model.m_lanDeviceIndex.insert("Hall", lanDevice);   // a device id equal to a group name
        model.m_cloudDeviceIndex.insert("9001", cloudOnly);
        model.m_cloudGroupIndex.insert("Yard", cloudGroup);

        QCOMPARE(model.findItem("Hall", false), lanDevice);
        QCOMPARE(model.findItem("9001", false), static_cast<QStandardItem *>(nullptr));
        QCOMPARE(model.findItem("Yard", false), static_cast<QStandardItem *>(nullptr));
        QCOMPARE(model.findItem("9001", true), cloudOnly);
        QCOMPARE(model.findItem("Yard", true), cloudGroup);
        QCOMPARE(model.findItem("hall", false), static_cast<QStandardItem *>(nullptr));   // case matters
        QCOMPARE(model.m_lanDeviceIndex.size(), 1);   // lookups change no table
    }

    void freeItemDataReleasesOnce()
    {
        SimpleDevTreeModel model;
        QStandardItem *item = addItem(model.itemModel()->invisibleRootItem(), DEV_TREE_NODE_LAN_GROUP,
                                      QString(200, QLatin1Char('x')));
        DevTreeNodeData *data = SimpleDevTreeModel::nodeData(item);
        QVERIFY(data);
        QCOMPARE(data->kind, int(DEV_TREE_NODE_LAN_GROUP));
        QCOMPARE(qstrlen(data->text), 127u);   // cut to its field
        SimpleDevTreeModel::freeItemData(item);
        QCOMPARE(item->data(DEV_TREE_NODE_ROLE).toLongLong(), 0);
        SimpleDevTreeModel::freeItemData(item);   // nothing left to free
        SimpleDevTreeModel::freeItemData(nullptr);
        QCOMPARE(SimpleDevTreeModel::nodeData(item), static_cast<DevTreeNodeData *>(nullptr));
    }

    // every indexed record is freed once, one indexed twice included, and the two roots'
    // records with them (the roots outlive the live view's list that made them)
    void destroyingAPopulatedModelFreesEachRecordOnce()
    {
        DKV_DEV_INFO nvr;
        resetDevInfo(&nvr);
        QPointer<QStandardItemModel> items;
        {
            SimpleDevTreeModel model;
            items = model.itemModel();
            QStandardItem *top = model.itemModel()->invisibleRootItem();
            QStandardItem *localRoot = addItem(top, DEV_TREE_NODE_LOCAL_ROOT, "Local Device");
            QStandardItem *cloudRoot = addItem(top, DEV_TREE_NODE_CLOUD_ROOT, "Cloud Device");
            model.m_localRoot = localRoot;
            model.m_cloudRoot = cloudRoot;
            for (int g = 0; g < 3; ++g) {
                const QString name = QString("Group %1").arg(g);
                QStandardItem *group = addItem(localRoot, DEV_TREE_NODE_LAN_GROUP, name);
                model.m_lanGroupIndex.insert(name, group);
                const QString id = QString("127.0.0.%1").arg(70 + g);
                QStandardItem *device = addItem(group, DEV_TREE_NODE_LAN_DEVICE, id, &nvr);
                model.m_lanDeviceIndex.insert(id, device);
                for (int ch = 1; ch <= 4; ++ch) {
                    const QString channel = QString("%1-CH-%2").arg(id).arg(ch);
                    model.m_lanDeviceIndex.insert(channel, addItem(device, DEV_TREE_NODE_LAN_DEVICE, channel, &nvr));
                }
            }
            QStandardItem *cloudGroup = addItem(cloudRoot, DEV_TREE_NODE_CLOUD_GROUP, "Shared");
            model.m_cloudGroupIndex.insert("Shared", cloudGroup);
            QStandardItem *cloudDevice = addItem(cloudGroup, DEV_TREE_NODE_CLOUD_DEVICE, "9001");
            model.m_cloudDeviceIndex.insert("9001", cloudDevice);
            model.m_cloudDeviceIndex.insert("9001-alias", cloudDevice);
            // a record already released by its list stays released
            SimpleDevTreeModel::freeItemData(model.m_lanDeviceIndex.value("127.0.0.70-CH-1"));
        }
        QVERIFY(items.isNull());   // the item model went with the model
    }
};

VANTORA_TEST_MAIN(TestSimpleDevTreeModel)
#include "tst_simple_dev_tree_model.moc"
