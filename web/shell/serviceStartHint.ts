/** How to start a data service installed from the Debian package, on the PC that runs it. */
export const SERVICE_UNIT_HINT = '数据服务装在服务器上（Debian 软件包）时，在那台电脑上运行';
export const SERVICE_UNIT_COMMAND = 'sudo systemctl start norvale-data-service';
