<?xml version="1.0" encoding="UTF-8"?>
<!-- The manager's settings. -->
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
<h1>Configuração do gerenciador</h1>
<table class="form">
<tr><td>Porta do console web</td><td id="WebPort"><xsl:value-of select="Config/WebPort"/></td></tr>
<tr><td>Porta XML-RPC</td><td id="RpcPort"><xsl:value-of select="Config/RpcPort"/></td></tr>
<tr><td>Início automático dos sites</td><td id="AutoStart"><xsl:choose><xsl:when test="Config/AutoStart = 'TRUE'">Sim</xsl:when><xsl:otherwise>Não</xsl:otherwise></xsl:choose></td></tr>
</table>
<p><a href="configEdit.xml">Alterar</a></p>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
