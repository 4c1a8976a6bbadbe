<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
  <context>
    <name>text</name>
    <message>
      <source>下载软件</source>
      <translation>Download</translation>
    </message>
    <message>
      <source>不兼容该文件格式</source>
      <translation>Unsupported file format</translation>
    </message>
    <message>
      <source>不调整</source>
      <translation>Unchanged</translation>
    </message>
    <message>
      <source>关闭</source>
      <translation>Close</translation>
    </message>
    <message>
      <source>前往导出文件夹</source>
      <translation>Open output folder</translation>
    </message>
    <message>
      <source>加载中</source>
      <translation>Loading</translation>
    </message>
    <message>
      <source>加载中...</source>
      <translation>Loading...</translation>
    </message>
    <message>
      <source>发现新版本</source>
      <translation>New version available</translation>
    </message>
    <message>
      <source>取消</source>
      <translation>Cancel</translation>
    </message>
    <message>
      <source>同时处理文件数量</source>
      <translation>Files converted at once</translation>
    </message>
    <message>
      <source>图片格式转换</source>
      <translation>Image conversion</translation>
    </message>
    <message>
      <source>官方网站</source>
      <translation>Website</translation>
    </message>
    <message>
      <source>导出成功</source>
      <translation>Export complete</translation>
    </message>
    <message>
      <source>已存在文件</source>
      <translation>File already listed</translation>
    </message>
    <message>
      <source>当前路径无法创建，推荐导出至%1</source>
      <translation>The current folder cannot be created. Recommended output folder: %1</translation>
    </message>
    <message>
      <source>成功导出文件%1个，失败文件%2个，失败原因如下</source>
      <translation>%1 file(s) exported, %2 failed. Reasons:</translation>
    </message>
    <message>
      <source>提示</source>
      <translation>Notice</translation>
    </message>
    <message>
      <source>文件处理完成后，在输出目录自动新建软件文件夹</source>
      <translation>Put converted files into a Norvale folder inside the output folder</translation>
    </message>
    <message>
      <source>文件转换错误</source>
      <translation>Conversion error</translation>
    </message>
    <message>
      <source>无法导入空文件夹，请检查文件夹内容</source>
      <translation>The folder is empty and cannot be imported. Please check its contents.</translation>
    </message>
    <message>
      <source>无法导入该文件，请检查失败原因</source>
      <translation>These files could not be imported. Please check the reasons.</translation>
    </message>
    <message>
      <source>无法导出该文件，失败原因如下</source>
      <translation>The file could not be exported. Reason:</translation>
    </message>
    <message>
      <source>是否从列表中移除所有文件？</source>
      <translation>Remove all files from the list?</translation>
    </message>
    <message>
      <source>是否从列表中移除该文件？</source>
      <translation>Remove this file from the list?</translation>
    </message>
    <message>
      <source>是否关闭客户端?</source>
      <translation>Close Norvale?</translation>
    </message>
    <message>
      <source>更换到推荐目录</source>
      <translation>Use recommended folder</translation>
    </message>
    <message>
      <source>最大化</source>
      <translation>Maximize</translation>
    </message>
    <message>
      <source>最小化</source>
      <translation>Minimize</translation>
    </message>
    <message>
      <source>检测到程序不完整，请重新下载安装！</source>
      <translation>The installation is incomplete. Please download and install Norvale again.</translation>
    </message>
    <message>
      <source>正在取消...</source>
      <translation>Cancelling...</translation>
    </message>
    <message>
      <source>正在执行转换操作中！
请在转换完成后再执行此操作。</source>
      <translation>A conversion is running.
Please try again when it has finished.</translation>
    </message>
    <message>
      <source>正在添加文件</source>
      <translation>Adding files</translation>
    </message>
    <message>
      <source>正在添加文件：图片文件名称.heic</source>
      <translation>Adding file: image-name.heic</translation>
    </message>
    <message>
      <source>添加文件</source>
      <translation>Add files</translation>
    </message>
    <message>
      <source>添加文件夹</source>
      <translation>Add folder</translation>
    </message>
    <message>
      <source>版本号：v</source>
      <translation>Version: v</translation>
    </message>
    <message>
      <source>确定</source>
      <translation>OK</translation>
    </message>
    <message>
      <source>确认</source>
      <translation>Confirm</translation>
    </message>
    <message>
      <source>磁盘空间不足</source>
      <translation>Not enough disk space</translation>
    </message>
    <message>
      <source>联系客服</source>
      <translation>Customer service</translation>
    </message>
    <message>
      <source>菜单</source>
      <translation>Menu</translation>
    </message>
    <message>
      <source>解析失败</source>
      <translation>Could not be read</translation>
    </message>
    <message>
      <source>该输出目录不存在！
%1</source>
      <translation>The output folder does not exist!
%1</translation>
    </message>
    <message>
      <source>请稍候，正在努力处理中...</source>
      <translation>Please wait, working on it...</translation>
    </message>
    <message>
      <source>输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至%1</source>
      <translation>The output folder is short of space; continuing may make some files fail. Recommended output folder: %1</translation>
    </message>
    <message>
      <source>还原</source>
      <translation>Restore</translation>
    </message>
    <message>
      <source>通用设置</source>
      <translation>Settings</translation>
    </message>
    <message>
      <source>首页</source>
      <translation>Home</translation>
    </message>
  </context>
</TS>
