/*
 * Checks how service instances announce themselves in the configuration store and how others find
 * them, and how permission objects are mirrored. The fixture gives each database test a fresh
 * table and one store; the tests write service entries, run the publishing methods and read the
 * resulting paths back. Most expectations follow from two rules: an entry matches by program name
 * or by root port plus instance number, and instances count from 0 on node 0 but from 1 elsewhere.
 * The change event test talks to a fake main server instead.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "config/config_store_test_util.h"
#include "config/fake_main_server_test_util.h"
#include "config/vx_net.h"
#include "foundation/vx_registry.h"
#include "foundation/vx_tools.h"
#include "runtime/key_ring_test_util.h"
#include "runtime/vx_velmo.h"
#include "testing/utf16_test_util.h"

namespace {

using vx::test::u8;

// This one ends with a slash, so an entry name can follow directly.
constexpr char16_t kServices[] = u"/velmo/Software/velmo mosrel daemon/Services/";

class ServiceRegistry : public vx::test::ConfigStoreTest {
 protected:
  void SetUp() override {
    ConfigStoreTest::SetUp();
    // A skip or fatal failure in the base SetUp leaves only that function, so it has to be tested
    // here before the table is used.
    if (IsSkipped() || HasFatalFailure()) return;
    create_table();
    s_ = store();
    s_->BackupChanges = false;
  }
  void TearDown() override {
    // The store goes first, because it works on the database that the base class takes down.
    s_.reset();
    ConfigStoreTest::TearDown();
  }
  // A root port of 0 leaves RootPort unset, so such an entry is meant to match by its program
  // name.
  void entry(const std::u16string& name, const std::u16string& path, int32_t root_port = 0) {
    ASSERT_TRUE(s_->SetConfigValue(kServices + name, u"ServicePath", Variant(path)));
    if (root_port != 0) {
      ASSERT_TRUE(s_->SetConfigValue(kServices + name, u"RootPort", Variant(root_port)));
    }
  }
  // The final false keeps the read from creating the value, which would spoil later checks for its
  // absence.
  Variant instance_value(const std::u16string& name, int32_t node, int32_t instance, const std::u16string& value) {
    return s_->GetConfigValue(TvxVelmo::GetV4ClusterNodeServicePath(name, node, instance), value, Variant(), false);
  }
  bool ready(const std::u16string& name, int32_t node, int32_t instance) {
    // Testing for existence first makes a missing value count as not ready, without converting an
    // empty Variant.
    return s_->ConfigValueExists(TvxVelmo::GetV4ClusterNodeServicePath(name, node, instance), u"InstanceReady") &&
           instance_value(name, node, instance, u"InstanceReady").to_bool();
  }

  std::unique_ptr<TvxConfigManager> s_;
  // Has to equal the stem that ProgramStem makes of the running test's file name, or the own
  // entries would not match.
  const std::u16string own_ = TvxVelmo::GetProgramTechName();
};

TEST(ProgramStem, WindowsAndLinuxPathsOfOneProgramCompareEqual) {
  for (const char16_t* path :
       {u"C:\\velmo\\sys\\vxkespsrv.exe", u"/opt/velmo/sys/vxkespsrv", u"VXKESPSRV.EXE", u"\\\\host\\share/VxKespSrv"})
    EXPECT_EQ(u8(TvxConfigManager::ProgramStem(path)), "vxkespsrv") << u8(path);
  // Only an .exe at the very end is cut off, so a backup copy does not pass for the program.
  EXPECT_EQ(u8(TvxConfigManager::ProgramStem(u"C:\\tools\\vxkespsrv.exe.bak")), "vxkespsrv.exe.bak");
}

TEST_P(ServiceRegistry, PublishingReachesOwnEntriesAndPortMatches) {
  entry(u"A own", u"C:\\velmo\\sys\\" + own_ + u".exe");
  entry(u"B own", u"/opt/velmo/sys/" + own_);
  entry(u"C port", u"C:\\velmo\\sys\\vxother.exe", 5000);
  entry(u"D other", u"C:\\velmo\\sys\\vxother.exe", 6000);
  // With instance 2 and port 5002, C matches by 5000 + 2, while D would need port 6002. A and B
  // match by program name, whichever style their path has.
  ASSERT_TRUE(s_->PublishInstanceToken(TIdType("0123456789ABCDEF0123456789ABCDEF"), 2, 5002));
  const std::string url = "http://" + u8(TvxTools::GetComputerNameEx(3)) + ":5002";
  for (const char16_t* name : {u"A own", u"B own", u"C port"}) {
    EXPECT_EQ(u8(instance_value(name, 0, 2, u"InstanceToken").to_string()), "0123456789ABCDEF0123456789ABCDEF")
        << u8(name);
    EXPECT_EQ(instance_value(name, 0, 2, u"InstanceHandle").to_int64(), int64_t{::getpid()}) << u8(name);
    EXPECT_EQ(instance_value(name, 0, 2, u"InstancePort").to_int32(), 5002) << u8(name);
    EXPECT_EQ(u8(instance_value(name, 0, 2, u"InstanceUrl").to_string()), url) << u8(name);
  }
  EXPECT_FALSE(s_->ConfigValueExists(TvxVelmo::GetV4ClusterNodeServicePath(u"D other", 0, 2), u"InstanceToken"));

  // Both A and B belong to this program, but only the first entry gets the ready state. The port
  // match C gets none either.
  ASSERT_TRUE(s_->PublishReadyState(2));
  EXPECT_TRUE(ready(u"A own", 0, 2));
  EXPECT_FALSE(ready(u"B own", 0, 2));
  EXPECT_FALSE(ready(u"C port", 0, 2));
}

TEST_P(ServiceRegistry, WithoutPortOrWithManualUrlsOnlyTokenAndHandle) {
  entry(u"K", u"/opt/velmo/sys/" + own_);
  // Port 0 means there is no address to publish. The next call has a port but runs under manual
  // configuration; its other instance number keeps the two results on separate paths.
  ASSERT_TRUE(s_->PublishInstanceToken(TIdType("T1"), 0, 0));
  ASSERT_TRUE(s_->SetConfigValue(u"/velmo/Software/Basics/Common", u"ManualServiceUrlConfig", Variant(true)));
  ASSERT_TRUE(s_->PublishInstanceToken(TIdType("T2"), 1, 4421));
  for (int32_t instance : {0, 1}) {
    const std::u16string path = TvxVelmo::GetV4ClusterNodeServicePath(u"K", 0, instance);
    EXPECT_TRUE(s_->ConfigValueExists(path, u"InstanceToken"));
    EXPECT_TRUE(s_->ConfigValueExists(path, u"InstanceHandle"));
    EXPECT_FALSE(s_->ConfigValueExists(path, u"InstancePort")) << instance;
    EXPECT_FALSE(s_->ConfigValueExists(path, u"InstanceUrl")) << instance;
  }
  // Nothing to publish at: false.
  TvxConfigManager other(false, db().connection_string(), u"vx_configuration");
  // The entry is removed through a second manager, so the first one must notice a deletion it did
  // not make itself.
  ASSERT_TRUE(other.DeleteConfigTree(u"/velmo/Software/velmo mosrel daemon/Services/K"));
  EXPECT_FALSE(s_->PublishInstanceToken(TIdType("T3"), 0, 4420));
  EXPECT_FALSE(s_->PublishReadyState(0));
}

TEST_P(ServiceRegistry, UrlLookupsAndDefaults) {
  EXPECT_EQ(u8(s_->GetServiceUrl(vxESVC_KESP, 0, 0)), "http://localhost:4420/");
  EXPECT_EQ(u8(s_->GetServiceUrl(vxESVC_MOSREL, 0, 0)), "http://localhost:4040");
  // The number 200 names no known service, so there is neither a program to look for nor a default
  // port, and the URL is empty.
  EXPECT_EQ(u8(s_->GetServiceUrl(static_cast<TvxMosrelService>(200), 0, 0)), "");
  ASSERT_TRUE(s_->SetConfigValue(u"/velmo/Software/Basics/HTTP/SSL", u"Active", Variant(true)));
  EXPECT_EQ(u8(s_->GetServiceUrl(vxESVC_KESP, 0, 0)), "https://localhost:4420/");

  // A KESP entry found by its port; its URL comes back with a final "/".
  entry(u"KESP", u"C:\\velmo\\sys\\vxkespsrv.exe", 4420);
  // Instance 1 on port 4421 fits the entry's root port 4420. The test program has another name, so
  // the port alone makes this match.
  ASSERT_TRUE(s_->PublishInstanceToken(TIdType("TK"), 1, 4421));
  EXPECT_EQ(u8(s_->GetServiceUrl(vxESVC_KESP, 0, 1)), "https://" + u8(TvxTools::GetComputerNameEx(3)) + ":4421/");
  EXPECT_EQ(u8(s_->GetServiceToken(vxESVC_KESP, 0, 1)), "TK");
  EXPECT_EQ(u8(s_->GetServiceToken(vxESVC_KESP, 0, 2)), "");

  const std::u16string node = TvxVelmo::GetV4ClusterNodePath(0);
  EXPECT_EQ(u8(s_->GetServiceToken(vxESVC_MOSREL, 0, 0)), "");
  // The look-up just before has created the empty token, as the main server's token is read with a
  // stored default.
  EXPECT_TRUE(s_->ConfigValueExists(node, u"InstanceToken"));
  ASSERT_TRUE(s_->SetConfigValue(node, u"InstanceUrl", Variant(u"http://main.test:4040")));
  // Instance number 5 makes no difference, because the main server's URL is kept at the cluster
  // node.
  EXPECT_EQ(u8(s_->GetServiceUrl(vxESVC_MOSREL, 0, 5)), "http://main.test:4040");
}

TEST_P(ServiceRegistry, ReadyStatesFollowTheClusterNumbering) {
  auto service = [&](const std::u16string& name, bool active, int32_t instances) {
    entry(name, u"/x/" + name);
    ASSERT_TRUE(s_->SetConfigValue(kServices + name, u"Active", Variant(active)));
    ASSERT_TRUE(s_->SetConfigValue(kServices + name, u"Instances", Variant(instances)));
  };
  // The three services cover two instances, none at all, and an inactive entry whose instances
  // must not be visited.
  service(u"S1", true, 2);
  service(u"S2", true, 0);
  service(u"S3", false, 3);
  ASSERT_TRUE(s_->ResetReadyStates(0));
  EXPECT_EQ(
      s_->GetConfigValue(std::u16string(kServices) + u"S1/Cluster/Node 0", u"Instances", Variant(), false).to_int32(),
      2);
  for (int32_t i : {0, 1})
    EXPECT_TRUE(s_->ConfigValueExists(TvxVelmo::GetV4ClusterNodeServicePath(u"S1", 0, i), u"InstanceReady"));
  EXPECT_FALSE(s_->ConfigValueExists(TvxVelmo::GetV4ClusterNodeServicePath(u"S1", 0, 2), u"InstanceReady"));
  // S2 does get its entry for node 0, but with 0 instances no instance path is written. S3 is
  // skipped before that step and so has no Cluster node at all.
  EXPECT_FALSE(s_->NodeExists(TvxVelmo::GetV4ClusterNodeServicePath(u"S2", 0, 0), false));
  EXPECT_FALSE(s_->NodeExists(std::u16string(kServices) + u"S3/Cluster", false));

  // An entry of cluster node 2 numbers its instances from 1.
  const std::u16string node2 = std::u16string(kServices) + u"S1/Cluster/Node 2";
  // The reset rebuilds only the entry of node 0, so the one for node 2 has to be written by hand.
  ASSERT_TRUE(s_->SetConfigValue(node2, u"NodeId", Variant(int32_t{2})));
  ASSERT_TRUE(s_->SetConfigValue(node2, u"Instances", Variant(int32_t{2})));
  ASSERT_TRUE(s_->ResetReadyStates(2));
  EXPECT_FALSE(s_->ConfigValueExists(TvxVelmo::GetV4ClusterNodeServicePath(u"S1", 2, 0), u"InstanceReady"));
  for (int32_t i : {1, 2})
    EXPECT_TRUE(s_->ConfigValueExists(TvxVelmo::GetV4ClusterNodeServicePath(u"S1", 2, i), u"InstanceReady"));

  // Counted: not ready with a token. Instance 0 ready, 1 without a token.
  EXPECT_EQ(s_->CheckReadyStates(0), 0);
  // The token makes instance 0 count, since the reset left it not ready. Setting the ready state
  // below brings the number back to 0.
  ASSERT_TRUE(s_->SetConfigValue(TvxVelmo::GetV4ClusterNodeServicePath(u"S1", 0, 0), u"InstanceToken", Variant(u"t")));
  EXPECT_EQ(s_->CheckReadyStates(0), 1);
  ASSERT_TRUE(s_->SetConfigValue(TvxVelmo::GetV4ClusterNodeServicePath(u"S1", 0, 0), u"InstanceReady", Variant(true)));
  EXPECT_EQ(s_->CheckReadyStates(0), 0);
  // An inactive cluster node counts nothing.
  ASSERT_TRUE(s_->SetConfigValue(TvxVelmo::GetV4ClusterNodeServicePath(u"S1", 2, 1), u"InstanceToken", Variant(u"t")));
  EXPECT_EQ(s_->CheckReadyStates(2), 1);
  // The flag at the cluster node itself switches off the whole walk for it, though the waiting
  // instance is still stored.
  ASSERT_TRUE(s_->SetConfigValue(TvxVelmo::GetV4ClusterNodePath(2), u"Active", Variant(false)));
  EXPECT_EQ(s_->CheckReadyStates(2), 0);
}

TEST_P(ServiceRegistry, PermissionObjectsMirrorTheSourceAndKeepNodesInUse) {
  const std::u16string target = u"/velmo/Permissions/Objects/Docs/";
  ASSERT_TRUE(s_->SetConfigValue(u"/src/A", u"Roles", Variant(u"admin")));
  ASSERT_TRUE(s_->SetConfigValue(u"/src/A/B", u"SingleInstance", Variant(false)));
  ASSERT_TRUE(s_->SetConfigValue(u"/src/Off", u"Active", Variant(false)));
  // The spaces are trimmed before the test, and what remains still marks the node as held by a
  // session.
  ASSERT_TRUE(s_->SetConfigValue(target + u"Gone", u"SessionToken", Variant(u" session ")));
  // Old is deleted together with Child, so Child is already gone when its own turn comes, and that
  // must not count as an error.
  ASSERT_TRUE(s_->SetConfigValue(target + u"Old/Child", u"Roles", Variant(u"x")));
  ASSERT_TRUE(s_->SetConfigValue(target + u"Off", u"Roles", Variant(u"x")));

  // The result is true although Gone stays: keeping a node in use is not a failure.
  EXPECT_TRUE(s_->PublishPermissionObjects(u"/src", u"Docs", true, true));
  EXPECT_EQ(u8(s_->GetConfigValue(target + u"A", u"Roles", Variant(), false).to_string()), "admin");
  // A has no SingleInstance value of its own and takes true from the argument, while A/B keeps its
  // own false.
  EXPECT_TRUE(s_->GetConfigValue(target + u"A", u"SingleInstance", Variant(), false).to_bool());
  EXPECT_FALSE(s_->GetConfigValue(target + u"A/B", u"SingleInstance", Variant(), false).to_bool());
  EXPECT_TRUE(s_->NodeExists(target + u"Gone", false));
  EXPECT_FALSE(s_->NodeExists(target + u"Old", false));
  EXPECT_FALSE(s_->NodeExists(target + u"Off", false));
}

TEST_P(ServiceRegistry, ChangeEventRegistrationIsTrueOnlyFor200) {
  vx::test::ScopedTestKeyRing ring;
  vx::test::FakeMainServer main_server;
  // The registration asks GetServiceUrl for the main server of node 0, so this value leads the
  // request to the fake server.
  ASSERT_TRUE(s_->SetConfigValue(TvxVelmo::GetV4ClusterNodePath(0), u"InstanceUrl", Variant(main_server.root_url())));
  EXPECT_TRUE(s_->RegisterServiceToChangeEvent(u"ConfigChanged", u"TOKEN1"));
  ASSERT_EQ(main_server.requests().size(), 1u);
  TvxEncoding encoding = vxENC_None;
  const TvxUrlParams params = TvxNet::ParseUrlParams(main_server.requests()[0].query, encoding);
  // Parsing reports the encoding it met, which shows that the token did not travel as plain
  // parameters.
  EXPECT_EQ(encoding, vxENC_Mega);
  EXPECT_EQ(u8(TvxNet::GetUrlParamValue(u"InstanceToken", params, u"", false)), "TOKEN1");
  EXPECT_EQ(u8(TvxNet::GetUrlParamValue(u"EventFlag", params, u"", false)), "ConfigChanged");

  main_server.set_register_status(204);
  EXPECT_FALSE(s_->RegisterServiceToChangeEvent(u"ConfigChanged", u"TOKEN1"));
  main_server.set_register_status(500);
  EXPECT_FALSE(s_->RegisterServiceToChangeEvent(u"ConfigChanged", u"TOKEN1"));
  // The 500 arrives as an exception whose text holds the status, and RegisterServiceToChangeEvent
  // turns it into Message.
  EXPECT_NE(u8(s_->Message).find("500"), std::string::npos) << u8(s_->Message);
}

VX_INSTANTIATE_DB_ENGINES(ServiceRegistry);

}  // namespace
