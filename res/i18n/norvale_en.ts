<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
  <context>
    <name>text</name>
    <message>
      <source> %</source>
      <translation> %</translation>
    </message>
    <message>
      <source> KB</source>
      <translation> KB</translation>
    </message>
    <message>
      <source> 秒</source>
      <translation> s</translation>
    </message>
    <message>
      <source>%1 → %2（增大 %3%）</source>
      <translation>%1 → %2 (%3% larger)</translation>
    </message>
    <message>
      <source>%1 → %2（节省 %3%）</source>
      <translation>%1 → %2 (%3% smaller)</translation>
    </message>
    <message>
      <source>%1，第 %2 行：%3</source>
      <translation>%1, line %2: %3</translation>
    </message>
    <message>
      <source>%1，第 1 行：文件太大，不是 Norvale 预设</source>
      <translation>%1, line 1: the file is too large to be a Norvale preset</translation>
    </message>
    <message>
      <source>DPI修改</source>
      <translation>DPI</translation>
    </message>
    <message>
      <source>Error:无法启动更新器,%1</source>
      <translation>Error: cannot start the updater, %1</translation>
    </message>
    <message>
      <source>Error:无法获取本产品路径</source>
      <translation>Error: cannot find this program's path</translation>
    </message>
    <message>
      <source>error:can't get adv function,,please reinstall</source>
      <translation>error:can't get adv function,,please reinstall</translation>
    </message>
    <message>
      <source>error:can't load adv,please reinstall</source>
      <translation>error:can't load adv,please reinstall</translation>
    </message>
    <message>
      <source>{name}　可用 {n:03} {date} {w} {h} {format}</source>
      <translation>{name}; also {n:03} {date} {w} {h} {format}</translation>
    </message>
    <message>
      <source>上方居中</source>
      <translation>Top centre</translation>
    </message>
    <message>
      <source>上次的转换没有完成，还有 %1 个文件没有转换。
是否重新添加这些文件，继续转换？</source>
      <translation>The last conversion did not finish: %1 files were not converted.
Add them to the list again to go on converting?</translation>
    </message>
    <message>
      <source>下方居中</source>
      <translation>Bottom centre</translation>
    </message>
    <message>
      <source>下载软件</source>
      <translation>Download</translation>
    </message>
    <message>
      <source>不兼容该文件格式</source>
      <translation>Unsupported file format</translation>
    </message>
    <message>
      <source>不可用：%1</source>
      <translation>Not usable: %1</translation>
    </message>
    <message>
      <source>不支持 %1 格式</source>
      <translation>The %1 format is not supported</translation>
    </message>
    <message>
      <source>不支持该文件的格式</source>
      <translation>This file's format is not supported</translation>
    </message>
    <message>
      <source>不放大</source>
      <translation>Never enlarge</translation>
    </message>
    <message>
      <source>不是 Norvale 预设（应为以“%1”开头的 UTF-8 文本）</source>
      <translation>not a Norvale preset (UTF-8 text starting with "%1" expected)</translation>
    </message>
    <message>
      <source>不是 Norvale 预设（应以“%1”开头）</source>
      <translation>not a Norvale preset (it should start with "%1")</translation>
    </message>
    <message>
      <source>不调整</source>
      <translation>Unchanged</translation>
    </message>
    <message>
      <source>不透明度</source>
      <translation>Opacity</translation>
    </message>
    <message>
      <source>不限</source>
      <translation>No limit</translation>
    </message>
    <message>
      <source>与源文件目录相同</source>
      <translation>Same folder as the source</translation>
    </message>
    <message>
      <source>为新文件改名（如 x(1)）</source>
      <translation>Rename the new file (e.g. x(1))</translation>
    </message>
    <message>
      <source>以及其他%1个</source>
      <translation>and %1 more</translation>
    </message>
    <message>
      <source>保存预设</source>
      <translation>Save preset</translation>
    </message>
    <message>
      <source>保留文件夹结构</source>
      <translation>Keep folder tree</translation>
    </message>
    <message>
      <source>值中有控制字符</source>
      <translation>the value holds a control character</translation>
    </message>
    <message>
      <source>停止转换</source>
      <translation>Stop</translation>
    </message>
    <message>
      <source>全部保留</source>
      <translation>Keep all</translation>
    </message>
    <message>
      <source>关于我们</source>
      <translation>About</translation>
    </message>
    <message>
      <source>关闭</source>
      <translation>Close</translation>
    </message>
    <message>
      <source>内存或磁盘空间不足</source>
      <translation>Not enough memory or disk space</translation>
    </message>
    <message>
      <source>减少分辨率</source>
      <translation>Lower the resolution</translation>
    </message>
    <message>
      <source>出于安全考虑，本系统不处理 %1 格式</source>
      <translation>This system does not process the %1 format, for safety</translation>
    </message>
    <message>
      <source>函数返回空,%1</source>
      <translation>The function returned nothing: %1</translation>
    </message>
    <message>
      <source>分辨率</source>
      <translation>Resolution</translation>
    </message>
    <message>
      <source>则修改不会生效</source>
      <translation>the change has no effect.</translation>
    </message>
    <message>
      <source>删除预设</source>
      <translation>Delete preset</translation>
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
      <source>即使质量为 1，输出也有 %1 字节，超过目标大小 %2 字节</source>
      <translation>even at quality 1 the output is %1 bytes, more than the target size of %2 bytes</translation>
    </message>
    <message>
      <source>去除位置信息</source>
      <translation>Remove location data</translation>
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
      <source>只保留颜色配置文件</source>
      <translation>Keep only the colour profile</translation>
    </message>
    <message>
      <source>右上</source>
      <translation>Top right</translation>
    </message>
    <message>
      <source>右下</source>
      <translation>Bottom right</translation>
    </message>
    <message>
      <source>右侧居中</source>
      <translation>Right centre</translation>
    </message>
    <message>
      <source>同名文件、命名规则、文件时间、目标大小和水印</source>
      <translation>Existing files, name pattern, file dates, target size and watermark</translation>
    </message>
    <message>
      <source>同时处理文件数量</source>
      <translation>Files converted at once</translation>
    </message>
    <message>
      <source>命名规则</source>
      <translation>Name pattern</translation>
    </message>
    <message>
      <source>命名规则“%1”不能用于文件“%2”：%3</source>
      <translation>The name pattern "%1" cannot name the file "%2": %3</translation>
    </message>
    <message>
      <source>命名规则中有未知的字段“{%1}”</source>
      <translation>the name pattern has an unknown field "{%1}"</translation>
    </message>
    <message>
      <source>命名规则中的“{”没有闭合</source>
      <translation>a "{" in the name pattern is not closed</translation>
    </message>
    <message>
      <source>命名规则中的“}”没有对应的“{”</source>
      <translation>a "}" in the name pattern has no "{"</translation>
    </message>
    <message>
      <source>图像库处理该文件时意外停止</source>
      <translation>The image library stopped unexpectedly on this file</translation>
    </message>
    <message>
      <source>图像模块无法创建转换器</source>
      <translation>The imaging module could not create a converter</translation>
    </message>
    <message>
      <source>图像模块无法处理该文件</source>
      <translation>The imaging module cannot process this file</translation>
    </message>
    <message>
      <source>图标列出了 %1 个图像，超过了图标最多可含的 %2 个</source>
      <translation>The icon lists %1 pictures, more than the %2 an icon may hold</translation>
    </message>
    <message>
      <source>图片为 %1 × %2 像素，所需内存超出了每个文件可用的 %3</source>
      <translation>The image is %1 × %2 pixels and needs more than the %3 of memory one file may use</translation>
    </message>
    <message>
      <source>图片为 %1 × %2 像素，超出了可处理的大小</source>
      <translation>The image is %1 × %2 pixels, larger than can be processed</translation>
    </message>
    <message>
      <source>图片信息</source>
      <translation>Image metadata</translation>
    </message>
    <message>
      <source>图片格式转换</source>
      <translation>Image conversion</translation>
    </message>
    <message>
      <source>图片质量</source>
      <translation>Quality</translation>
    </message>
    <message>
      <source>图片超出了可处理的大小</source>
      <translation>The image is larger than can be processed</translation>
    </message>
    <message>
      <source>在输出目录中按原文件夹结构保存添加的文件夹中的图片</source>
      <translation>Save the images of added folders in the output folder under their own folder tree</translation>
    </message>
    <message>
      <source>增加分辨率</source>
      <translation>Raise the resolution</translation>
    </message>
    <message>
      <source>处理超过 %1 秒，已停止</source>
      <translation>Stopped after taking more than %1 s</translation>
    </message>
    <message>
      <source>大小</source>
      <translation>Size</translation>
    </message>
    <message>
      <source>官方网站</source>
      <translation>Website</translation>
    </message>
    <message>
      <source>宽度</source>
      <translation>Width</translation>
    </message>
    <message>
      <source>导出成功</source>
      <translation>Export complete</translation>
    </message>
    <message>
      <source>将当前设置保存为预设…</source>
      <translation>Save current settings as preset…</translation>
    </message>
    <message>
      <source>小于目标尺寸的图片保持原尺寸</source>
      <translation>Images smaller than the target size keep their size</translation>
    </message>
    <message>
      <source>尺寸（px）</source>
      <translation>Dimensions (px)</translation>
    </message>
    <message>
      <source>左上</source>
      <translation>Top left</translation>
    </message>
    <message>
      <source>左下</source>
      <translation>Bottom left</translation>
    </message>
    <message>
      <source>左侧居中</source>
      <translation>Left centre</translation>
    </message>
    <message>
      <source>已取消</source>
      <translation>Cancelled</translation>
    </message>
    <message>
      <source>已存在同名文件时</source>
      <translation>When the output exists</translation>
    </message>
    <message>
      <source>已存在文件</source>
      <translation>File already listed</translation>
    </message>
    <message>
      <source>已更新到版本 %1。</source>
      <translation>Updated to version %1.</translation>
    </message>
    <message>
      <source>已有名为“%1”的预设</source>
      <translation>a preset named "%1" exists already</translation>
    </message>
    <message>
      <source>已用时 %1</source>
      <translation>Elapsed %1</translation>
    </message>
    <message>
      <source>已跳过</source>
      <translation>Skipped</translation>
    </message>
    <message>
      <source>序号宽度“%1”无效，应为 0 到 9 的数字，例如 {n:03}</source>
      <translation>the counter width "%1" is not valid: use a digit from 0 to 9, e.g. {n:03}</translation>
    </message>
    <message>
      <source>应为“名称 = 值”</source>
      <translation>"name = value" expected</translation>
    </message>
    <message>
      <source>应用、保存、重命名或删除预设</source>
      <translation>Apply, save, rename or delete presets</translation>
    </message>
    <message>
      <source>开始转换</source>
      <translation>Convert</translation>
    </message>
    <message>
      <source>当前已是最新版！</source>
      <translation>You already have the latest version.</translation>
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
      <source>成功转换%1个文件</source>
      <translation>%1 file(s) converted</translation>
    </message>
    <message>
      <source>成功转换%1个文件，失败%2个</source>
      <translation>%1 file(s) converted, %2 failed</translation>
    </message>
    <message>
      <source>所需内存超出了每个文件可用的 %1</source>
      <translation>Needs more than the %1 of memory one file may use</translation>
    </message>
    <message>
      <source>打开文件目录</source>
      <translation>Show in folder</translation>
    </message>
    <message>
      <source>打开输出目录</source>
      <translation>Open the output folder</translation>
    </message>
    <message>
      <source>找不到以下文件或文件夹：</source>
      <translation>These files or folders were not found:</translation>
    </message>
    <message>
      <source>按比例</source>
      <translation>Percent</translation>
    </message>
    <message>
      <source>按比例缩放，或让长边、宽度、高度成为指定像素，或放进指定的框内（保持比例）</source>
      <translation>Scale by percent, or make the long side, the width or the height a given number of pixels, or fit into a box (aspect kept)</translation>
    </message>
    <message>
      <source>提供的版本不比当前版本新</source>
      <translation>the version offered is not newer than this one</translation>
    </message>
    <message>
      <source>提示</source>
      <translation>Notice</translation>
    </message>
    <message>
      <source>提高图片质量</source>
      <translation>Raise the quality</translation>
    </message>
    <message>
      <source>操作</source>
      <translation>Actions</translation>
    </message>
    <message>
      <source>支持WEBP、JPG、PNG、HEIC、CR2、TGA等多种图片格式</source>
      <translation>WEBP, JPG, PNG, HEIC, CR2, TGA and many more image formats</translation>
    </message>
    <message>
      <source>放大（可超过100%）。</source>
      <translation>when enlarged (beyond 100% too).</translation>
    </message>
    <message>
      <source>文件列表</source>
      <translation>File list</translation>
    </message>
    <message>
      <source>文件名不能包含“..”</source>
      <translation>a file name cannot contain ".."</translation>
    </message>
    <message>
      <source>文件名不能包含控制字符</source>
      <translation>a file name cannot contain control characters</translation>
    </message>
    <message>
      <source>文件名不能包含路径分隔符</source>
      <translation>a file name cannot contain a path separator</translation>
    </message>
    <message>
      <source>文件名为空</source>
      <translation>the file name is empty</translation>
    </message>
    <message>
      <source>文件名称</source>
      <translation>File name</translation>
    </message>
    <message>
      <source>文件名长达 %1 字节，超过 255 字节</source>
      <translation>the file name is %1 bytes long, more than 255 bytes</translation>
    </message>
    <message>
      <source>文件处理完成后，在输出目录自动新建软件文件夹</source>
      <translation>Put converted files into a Norvale folder inside the output folder</translation>
    </message>
    <message>
      <source>文件已损坏，或不是其扩展名所示的 %1 格式</source>
      <translation>The file is damaged or is not the %1 its extension says</translation>
    </message>
    <message>
      <source>文件已损坏，或不是其扩展名所示的格式</source>
      <translation>The file is damaged or not in the format its extension says</translation>
    </message>
    <message>
      <source>文件时间</source>
      <translation>File dates</translation>
    </message>
    <message>
      <source>文件是空的（0 字节）</source>
      <translation>The file is empty (0 bytes)</translation>
    </message>
    <message>
      <source>文件转换错误</source>
      <translation>Conversion error</translation>
    </message>
    <message>
      <source>新名称</source>
      <translation>New name</translation>
    </message>
    <message>
      <source>新版本无法启动，已恢复原版本</source>
      <translation>the new version did not start, so the previous one was put back</translation>
    </message>
    <message>
      <source>无法下载更新</source>
      <translation>the update could not be downloaded</translation>
    </message>
    <message>
      <source>无法保存预设“%1”：%2</source>
      <translation>cannot save the preset "%1": %2</translation>
    </message>
    <message>
      <source>无法写入 %1 文件</source>
      <translation>The %1 file cannot be written</translation>
    </message>
    <message>
      <source>无法写入输出文件</source>
      <translation>The output file cannot be written</translation>
    </message>
    <message>
      <source>无法创建临时文件：%1</source>
      <translation>cannot create a temporary file: %1</translation>
    </message>
    <message>
      <source>无法创建文件夹“%1”</source>
      <translation>cannot create the folder "%1"</translation>
    </message>
    <message>
      <source>无法删除预设“%1”</source>
      <translation>cannot delete the preset "%1"</translation>
    </message>
    <message>
      <source>无法加载DLL,%1</source>
      <translation>Cannot load the library %1</translation>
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
      <source>无法将预设“%1”改名为“%2”</source>
      <translation>cannot rename the preset "%1" to "%2"</translation>
    </message>
    <message>
      <source>无法打开该文件</source>
      <translation>The file cannot be opened</translation>
    </message>
    <message>
      <source>无法检查更新：没有可用的更新来源。</source>
      <translation>Cannot check for updates: no update source is available.</translation>
    </message>
    <message>
      <source>无法获取导出函数,%1</source>
      <translation>Cannot find the exported function %1</translation>
    </message>
    <message>
      <source>日期格式“%1”无效</source>
      <translation>the date format "%1" is not valid</translation>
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
      <source>是否删除预设“%1”？</source>
      <translation>Delete the preset "%1"?</translation>
    </message>
    <message>
      <source>更换到推荐目录</source>
      <translation>Use recommended folder</translation>
    </message>
    <message>
      <source>更新</source>
      <translation>Update</translation>
    </message>
    <message>
      <source>更新信息的签名无效</source>
      <translation>the update's signature is not valid</translation>
    </message>
    <message>
      <source>更新包已损坏或无效</source>
      <translation>the update package is damaged or not valid</translation>
    </message>
    <message>
      <source>更新地址不安全（不是 https）</source>
      <translation>the update address is not secure (not https)</translation>
    </message>
    <message>
      <source>更新未完成，当前版本保持不变：%1。</source>
      <translation>The update was not installed; this version stays: %1.</translation>
    </message>
    <message>
      <source>更新过程出错</source>
      <translation>something went wrong during the update</translation>
    </message>
    <message>
      <source>替换旧文件</source>
      <translation>Replace the old file</translation>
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
      <source>未知的设置“%1”</source>
      <translation>unknown setting "%1"</translation>
    </message>
    <message>
      <source>检查更新</source>
      <translation>Check for updates</translation>
    </message>
    <message>
      <source>检测到新版本，是否关闭软件并更新？</source>
      <translation>A new version is available. Close the program and update?</translation>
    </message>
    <message>
      <source>检测到程序不完整，请重新下载安装！</source>
      <translation>The installation is incomplete. Please download and install Norvale again.</translation>
    </message>
    <message>
      <source>正中</source>
      <translation>Centre</translation>
    </message>
    <message>
      <source>正在估算输出大小…</source>
      <translation>Estimating the output size…</translation>
    </message>
    <message>
      <source>正在加载...</source>
      <translation>Loading...</translation>
    </message>
    <message>
      <source>正在取消</source>
      <translation>Cancelling</translation>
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
      <source>正在转换</source>
      <translation>Converting</translation>
    </message>
    <message>
      <source>每个文件的时间限制</source>
      <translation>Time limit per file</translation>
    </message>
    <message>
      <source>水印位置</source>
      <translation>Watermark position</translation>
    </message>
    <message>
      <source>水印图片</source>
      <translation>Watermark image</translation>
    </message>
    <message>
      <source>水印宽度</source>
      <translation>Watermark width</translation>
    </message>
    <message>
      <source>水印文字</source>
      <translation>Watermark text</translation>
    </message>
    <message>
      <source>没有可用的更新来源</source>
      <translation>no update source is available</translation>
    </message>
    <message>
      <source>没有名为“%1”的预设（%2）</source>
      <translation>there is no preset named "%1" (%2)</translation>
    </message>
    <message>
      <source>没有输出文件</source>
      <translation>no output file</translation>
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
      <source>清空搜索</source>
      <translation>Clear the search</translation>
    </message>
    <message>
      <source>清空文件</source>
      <translation>Clear list</translation>
    </message>
    <message>
      <source>源图片文件（%1个）</source>
      <translation>Source images (%1)</translation>
    </message>
    <message>
      <source>源图片文件（14）</source>
      <translation>Source images</translation>
    </message>
    <message>
      <source>版本号：v</source>
      <translation>Version: v</translation>
    </message>
    <message>
      <source>状态</source>
      <translation>Status</translation>
    </message>
    <message>
      <source>用时 %1</source>
      <translation>Took %1</translation>
    </message>
    <message>
      <source>目前仅支持矢量图，如SVG、PSD等清晰</source>
      <translation>Only vector images such as SVG and PSD stay sharp</translation>
    </message>
    <message>
      <source>目标大小</source>
      <translation>Target size</translation>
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
      <source>移除文件</source>
      <translation>Remove file</translation>
    </message>
    <message>
      <source>等待转换</source>
      <translation>Waiting</translation>
    </message>
    <message>
      <source>终止转换</source>
      <translation>Stop converting</translation>
    </message>
    <message>
      <source>继续</source>
      <translation>Continue</translation>
    </message>
    <message>
      <source>缩放方式</source>
      <translation>Resize by</translation>
    </message>
    <message>
      <source>网络异常，请检测网络连接情况。</source>
      <translation>Network error. Please check your network connection.</translation>
    </message>
    <message>
      <source>联系客服</source>
      <translation>Customer service</translation>
    </message>
    <message>
      <source>自动</source>
      <translation>Automatic</translation>
    </message>
    <message>
      <source>自动：每个文件最多 2 分钟，另加读写每百万像素 3 秒。无论限制多少，30 秒没有进展的文件都会被停止。</source>
      <translation>Automatic: up to 2 minutes per file, plus 3 s per megapixel read and written. Whatever the limit, a file that shows no progress for 30 s is stopped.</translation>
    </message>
    <message>
      <source>自定义目录</source>
      <translation>Choose a folder…</translation>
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
      <source>设置“%1”出现了两次</source>
      <translation>the setting "%1" appears twice</translation>
    </message>
    <message>
      <source>设置“%1”的值“%2”无效</source>
      <translation>the value "%2" of the setting "%1" is not valid</translation>
    </message>
    <message>
      <source>设置无法保存到%1
请检查该文件是否存在、可写，以及磁盘空间。</source>
      <translation>The settings could not be saved to %1
Check that the file exists and can be written, and that the disk has room.</translation>
    </message>
    <message>
      <source>该设置可以修改分辨率</source>
      <translation>Changes the resolution.</translation>
    </message>
    <message>
      <source>该输出目录不存在！
%1</source>
      <translation>The output folder does not exist!
%1</translation>
    </message>
    <message>
      <source>请点击添加文件的方式或拖拽文件到此处</source>
      <translation>Click to add files, or drag files here</translation>
    </message>
    <message>
      <source>请稍候，正在努力处理中...</source>
      <translation>Please wait, working on it...</translation>
    </message>
    <message>
      <source>跳过，不转换</source>
      <translation>Skip, do not convert</translation>
    </message>
    <message>
      <source>转换失败</source>
      <translation>Failed</translation>
    </message>
    <message>
      <source>转换完成</source>
      <translation>Conversion finished</translation>
    </message>
    <message>
      <source>转换总进度</source>
      <translation>Total progress</translation>
    </message>
    <message>
      <source>转换成功</source>
      <translation>Converted</translation>
    </message>
    <message>
      <source>转换格式</source>
      <translation>Format</translation>
    </message>
    <message>
      <source>转换结束</source>
      <translation>Conversion ended</translation>
    </message>
    <message>
      <source>软件教程</source>
      <translation>Help</translation>
    </message>
    <message>
      <source>输出文件使用源文件的修改时间</source>
      <translation>Give outputs their source's modification time</translation>
    </message>
    <message>
      <source>输出格式为jpg时有效</source>
      <translation>Applies to JPG output only</translation>
    </message>
    <message>
      <source>输出格式本身没有DPI属性</source>
      <translation>If the output format has no DPI setting,</translation>
    </message>
    <message>
      <source>输出目录</source>
      <translation>Output folder</translation>
    </message>
    <message>
      <source>输出目录剩余空间不足，继续处理可能导致部分任务失败，推荐导出至%1</source>
      <translation>The output folder is short of space; continuing may make some files fail. Recommended output folder: %1</translation>
    </message>
    <message>
      <source>输出选项</source>
      <translation>Output options</translation>
    </message>
    <message>
      <source>边距</source>
      <translation>Margin</translation>
    </message>
    <message>
      <source>还原</source>
      <translation>Restore</translation>
    </message>
    <message>
      <source>进度 %1%</source>
      <translation>progress %1%</translation>
    </message>
    <message>
      <source>适应框内</source>
      <translation>Fit in box</translation>
    </message>
    <message>
      <source>选择…</source>
      <translation>Choose…</translation>
    </message>
    <message>
      <source>选择水印图片</source>
      <translation>Choose a watermark image</translation>
    </message>
    <message>
      <source>选择输出目录</source>
      <translation>Choose the output folder</translation>
    </message>
    <message>
      <source>通用设置</source>
      <translation>Settings</translation>
    </message>
    <message>
      <source>重命名预设</source>
      <translation>Rename preset</translation>
    </message>
    <message>
      <source>重新转换</source>
      <translation>Convert again</translation>
    </message>
    <message>
      <source>错误</source>
      <translation>Error</translation>
    </message>
    <message>
      <source>长边</source>
      <translation>Long side</translation>
    </message>
    <message>
      <source>问题反馈</source>
      <translation>Feedback</translation>
    </message>
    <message>
      <source>降低图片质量</source>
      <translation>Lower the quality</translation>
    </message>
    <message>
      <source>页面加载失败</source>
      <translation>The page could not be loaded</translation>
    </message>
    <message>
      <source>预览</source>
      <translation>Preview</translation>
    </message>
    <message>
      <source>预计输出：%1</source>
      <translation>Estimated output: %1</translation>
    </message>
    <message>
      <source>预设</source>
      <translation>Presets</translation>
    </message>
    <message>
      <source>预设名称</source>
      <translation>Preset name</translation>
    </message>
    <message>
      <source>预设名称不能为空</source>
      <translation>a preset name cannot be empty</translation>
    </message>
    <message>
      <source>预设名称不能以“.”开头</source>
      <translation>a preset name cannot start with "."</translation>
    </message>
    <message>
      <source>预设名称不能包含“/”、“\”或控制字符</source>
      <translation>a preset name cannot contain "/", "\" or control characters</translation>
    </message>
    <message>
      <source>预设名称不能超过 100 个字符</source>
      <translation>a preset name cannot be longer than 100 characters</translation>
    </message>
    <message>
      <source>首页</source>
      <translation>Home</translation>
    </message>
    <message>
      <source>高度</source>
      <translation>Height</translation>
    </message>
    <message>
      <source>（列表中还没有文件）</source>
      <translation>(no files listed yet)</translation>
    </message>
    <message>
      <source>（还没有预设）</source>
      <translation>(no presets yet)</translation>
    </message>
    <message>
      <source>，预计剩余 %1</source>
      <translation>, about %1 left</translation>
    </message>
  </context>
</TS>
