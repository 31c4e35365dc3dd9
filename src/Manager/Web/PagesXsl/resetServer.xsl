<?xml version="1.0" encoding="UTF-8"?>
<!-- Stopping the manager. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Parar o gerenciador</h1>
<xsl:choose>
<xsl:when test="reset/Ok = 1"><p id="Ok">O gerenciador está parando. Os consoles dos sites continuam rodando e atendendo; o gerenciador os encontra de novo quando for iniciado outra vez.</p></xsl:when>
<xsl:otherwise>
<p>O gerenciador e este console web vão parar até que o gerenciador seja iniciado outra vez na máquina (como serviço: <code>systemctl start OrvoMultiSiteMaldren</code>). Os consoles dos sites continuam rodando e atendendo as centrais e os clientes, e o gerenciador os encontra de novo ao voltar.</p>
<p>Exceção: um gerenciador iniciado num terminal para teste, pelo script <code>scripts/run.sh</code> do código-fonte, para também os consoles que iniciou.</p>
<form method="post" action="resetServer.xml">
<input type="submit" class="button" name="btn_stop" id="btn_stop" value="Parar"/>
</form>
</xsl:otherwise>
</xsl:choose>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
