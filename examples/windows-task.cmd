@rem Writes the index of the documents in C:\inetpub\wwwroot\docs every ten minutes,
@rem with the Windows Task Scheduler. Change C:\inetpub\wwwroot\docs to your folder of
@rem documents and copy pageindex.exe there (renamed index.exe, it writes index.html,
@rem the page a web server shows for the folder). Run this once from a command prompt
@rem as the user the task is to run as; /ru SYSTEM (from an administrator's prompt)
@rem runs it whether or not anyone is logged on. "schtasks /delete /tn pageindex" ends it.
schtasks /create /tn pageindex /sc minute /mo 10 /tr "C:\inetpub\wwwroot\docs\index.exe" /f
